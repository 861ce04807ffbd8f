#include "PresetStore.h"

#include "base/ZYLFileSystem.h"

namespace
{
    constexpr const char* extension = ".json";
}

juce::File PresetStore::defaultFolder()
{
    return ZYLFileSystem::getApplicationSupportDirectory().getChildFile("presets");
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
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes))
        return std::string("cannot read " + file.getFullPathName().toStdString());
    if (! juce::CharPointer_UTF8::isValidString(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize())))
        return std::string("not JSON (not UTF-8 text)");
    auto result = Preset::fromJson(bytes.toString());
    if (const auto* preset = std::get_if<Preset>(&result); preset != nullptr && preset->name != name)
        return std::string("the file names another preset (\"" + preset->name + "\")");
    return result;
}

std::string PresetStore::save(const Preset& preset, bool replace) const
{
    if (const auto problem = Preset::checkName(preset.name); ! problem.empty())
        return problem;
    const auto target = fileFor(preset.name);
    if (target.exists() && ! replace)
        return "a preset named \"" + preset.name + "\" exists";
    if (const auto made = folder.createDirectory(); made.failed())
        return "cannot make " + folder.getFullPathName().toStdString() + ": " + made.getErrorMessage().toStdString();

    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen())
            return "cannot write in " + folder.getFullPathName().toStdString() + ": " + out.getStatus().getErrorMessage().toStdString();
        const auto text = preset.toJson();
        const bool written = out.writeText(text, false, false, "\n") && out.writeText("\n", false, false, nullptr);
        out.flush(); // to disk: on POSIX, JUCE's flush ends in fsync
        if (! written || out.getStatus().failed())
        {
            const auto reason = out.getStatus().failed() ? out.getStatus().getErrorMessage().toStdString() : std::string("write failed");
            return "cannot write the preset: " + reason;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + target.getFullPathName().toStdString();
    return {};
}
