#include "SystemControl.h"

#include "base/AppLog.h"
#include "system/SystemFile.h"

SystemControl::SystemControl(SystemSupervisor& systemSupervisor, SystemStore store)
    : supervisor(systemSupervisor), systemStore(std::move(store)), watch(systemStore.file(), SystemFile::maxFileBytes)
{
    load();
    startTimer(1000);
}

SystemControl::~SystemControl()
{
    stopTimer();
}

void SystemControl::timerCallback()
{
    if (watch.poll())
        load();
}

void SystemControl::load()
{
    auto loaded = systemStore.load();
    if (auto* why = std::get_if<std::string>(&loaded))
    {
        if (*why != problem)
            AppLog::getInstance().log(AppLog::oneLine("System file " + systemStore.file().getFullPathName().toStdString()
                                                      + " not read: " + *why).c_str());
        problem = *why;
        return;
    }
    problem.clear();
    supervisor.setSystem(std::get<SystemModel>(loaded));
}
