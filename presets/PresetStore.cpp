/*
 * Turns preset names into files in one folder and back. exists, load and save put a name through
 * Preset::checkName before fileFor builds a path from it, and names leaves out files whose base
 * name fails that check. The object holds just the folder path, so each call looks at the disk
 * afresh and sees files added or removed in between.
 */
#include "PresetStore.h"

#include "base/SafeFiles.h"
#include "base/AppFolders.h"

namespace
{
    constexpr const char* extension = ".json";
}

juce::File PresetStore::defaultFolder()
{
    return AppFolders::supportDirectory().getChildFile("presets");
}

PresetStore::PresetStore(juce::File presetFolder) : folder(std::move(presetFolder))
{
}

juce::File PresetStore::fileFor(const std::string& name) const
{
    return folder.getChildFile(juce::String(name) + extension);
}

std::vector<std::string> PresetStore::names() const
{
    std::vector<std::string> found;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + extension))
    {
        const auto name = file.getFileNameWithoutExtension().toStdString();
        if (Preset::checkName(name).empty())
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool PresetStore::exists(const std::string& name) const
{
    return Preset::checkName(name).empty() && fileFor(name).existsAsFile();
}

std::variant<Preset, std::string> PresetStore::load(const std::string& name) const
{
    if (const auto problem = Preset::checkName(name); ! problem.empty())
        return problem;
    const auto file = fileFor(name);
    if (! file.existsAsFile())
        return std::string("no preset named \"" + name + "\"");
    // The file can vanish between the check above and this read, so absence is tested again on the
    // result.
    const auto read = SafeFiles::readSmallFile(file, Preset::maxFileBytes);
    if (! read.exists)
        return std::string("no preset named \"" + name + "\"");
    if (! read.isRead())
        return std::string("the file " + read.problem);
    const auto& bytes = read.bytes;
    if (! juce::CharPointer_UTF8::isValidString(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize())))
        return std::string("not JSON (not UTF-8 text)");
    auto result = Preset::fromJson(bytes.toString());
    // The name inside must match the file's: "B.json" holding a preset named "A", say after a copy
    // by hand, does not load as "B".
    if (const auto* preset = std::get_if<Preset>(&result); preset != nullptr && preset->name != name)
        return std::string("the file names another preset (\"" + preset->name + "\")");
    return result;
}

std::string PresetStore::save(const Preset& preset, bool replace) const
{
    if (const auto problem = Preset::checkName(preset.name); ! problem.empty())
        return problem;
    const auto target = fileFor(preset.name);
    // exists() also matches a folder of that name, which existsAsFile() would miss.
    if (target.exists() && ! replace)
        return "a preset named \"" + preset.name + "\" exists";
    if (const auto made = folder.createDirectory(); made.failed())
        return "cannot make " + folder.getFullPathName().toStdString() + ": " + made.getErrorMessage().toStdString();

    // Line ends are made plain "\n", with one more added at the end of the text.
    if (const auto problem = SafeFiles::replaceAtomically(target, preset.toJson().replace("\r\n", "\n") + "\n"); ! problem.empty())
        return "cannot write the preset: " + problem;
    return {};
}
