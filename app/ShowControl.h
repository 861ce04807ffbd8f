#pragma once

#include "ServiceControl.h"

#include "osc/OscBridge.h"

#include <array>

// What show control, the OSC interface, is of a network service (ServiceControl.h).
struct ShowControlFamily
{
    using Settings = OscSettings;
    using Server = OscBridge;

    static constexpr const char* name = "OSC";
    static constexpr const char* offWhenSaved = "show control";
    static constexpr const char* startFailurePrefix = ""; // the bridge's reason begins "OSC off: "
    static constexpr std::array<const char*, 4> fieldKeys { OscSettings::portKey, OscSettings::bindKey,
                                                            OscSettings::allowKey, OscSettings::feedbackKey };

    static void prepareToStart(OscSettings&, UserSettings&) {}
    static void prepareChosen(OscSettings&) {}
    static std::unique_ptr<OscBridge> start(UnitController& controller, UnitController::Executor executor,
                                            const OscSettings& settings, const UserSettings& file,
                                            const std::optional<SystemAccess>& system, std::string& error);
};

// The program's show control: the OSC interface, on when the stored settings or the program's
// options turn it on, set up and changed as every network service of the program is
// (ServiceControl.h).
class ShowControl : public ServiceControl<ShowControlFamily>
{
public:
    using ServiceControl::ServiceControl;
};
