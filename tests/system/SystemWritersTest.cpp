// Two writers of one system file at the same time, as the program and rvx-remote are: threads of
// one process and two processes (this program started again as a writer), each editing under the
// file's lock, and neither loses an edit. The lock itself: held, it keeps another out for its
// time-out and says so.

#include "system/FileLock.h"
#include "system/SystemStore.h"

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr int editsPerWriter = 40;
    const char* const writerOption = "--edit-system-as-writer";

    std::string mac(int i)
    {
        return "02:00:00:00:00:" + juce::String::toHexString(i).paddedLeft('0', 2).toStdString();
    }

    // Writer `w` gives units w * editsPerWriter on their roles, one edit (read, merge, write) each.
    // Each writer edits in a tight loop and the lock is not fair: on a slow or busy machine the
    // other may wait longer than the lock's time-out, and its edit is refused, saying so. Such an
    // edit is tried again, for up to a minute: what is tested is that no edit that was made is lost.
    std::string writeRoles(const SystemStore& store, int writer)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int i = 0; i < editsPerWriter; ++i)
        {
            const int unit = writer * editsPerWriter + i;
            for (;;)
            {
                const auto edited = store.edit({ SystemEdit::SetRole { mac(unit), "Role " + std::to_string(unit) } });
                const auto* problem = std::get_if<std::string>(&edited);
                if (problem == nullptr)
                    break;
                if (problem->find("holds the lock") == std::string::npos || std::chrono::steady_clock::now() > giveUp)
                    return *problem;
            }
        }
        return {};
    }

    SystemStore storeWithUnits(const PrivateHome& home, int writers)
    {
        const SystemStore store(juce::File(juce::String(home.path().string())).getChildFile("system.json"));
        SystemEdit::AddUnits units;
        for (int i = 0; i < writers * editsPerWriter; ++i)
            units.units.push_back({ mac(i), VantrelRVX16 });
        EXPECT_TRUE(std::holds_alternative<SystemModel>(store.edit({ units })));
        return store;
    }

    void expectEveryRole(const SystemStore& store, int writers)
    {
        const auto loaded = store.load();
        ASSERT_TRUE(std::holds_alternative<SystemModel>(loaded)) << std::get<std::string>(loaded);
        const auto& system = std::get<SystemModel>(loaded);
        for (int i = 0; i < writers * editsPerWriter; ++i)
        {
            const auto* unit = system.find(mac(i));
            ASSERT_NE(unit, nullptr) << mac(i);
            EXPECT_EQ(unit->role, "Role " + std::to_string(i));
        }
    }

    // Waits for `file` to exist, for at most `timeout`.
    bool waitForFile(const juce::File& file, std::chrono::seconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (! file.exists())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
}

TEST(SystemWritersTest, AHeldLockKeepsAnotherWriterOutForItsTimeOutAndSaysSo)
{
    PrivateHome home;
    const auto store = storeWithUnits(home, 1);
    juce::MemoryBlock before;
    ASSERT_TRUE(store.file().loadFileAsData(before));
    {
        const FileLock held(store.lockFile(), std::chrono::milliseconds(0));
        ASSERT_TRUE(held.isHeld()) << held.problem();
        const FileLock other(store.lockFile(), std::chrono::milliseconds(50));
        EXPECT_FALSE(other.isHeld());
        EXPECT_NE(other.problem().find("another program holds the lock"), std::string::npos) << other.problem();

        std::variant<SystemModel, std::string> edited;
        std::thread writer([&] { edited = store.edit({ SystemEdit::SetRestoreOnReturn { true } }); });
        writer.join(); // gives up after SystemStore::lockTimeout
        ASSERT_TRUE(std::holds_alternative<std::string>(edited));
        EXPECT_NE(std::get<std::string>(edited).find("the system is not changed: another program holds the lock"), std::string::npos);
        juce::MemoryBlock after;
        ASSERT_TRUE(store.file().loadFileAsData(after));
        EXPECT_EQ(after, before);
    }
    const FileLock free(store.lockFile(), std::chrono::milliseconds(0));
    EXPECT_TRUE(free.isHeld()) << free.problem();
}

TEST(SystemWritersTest, TwoThreadsEditingAtOnceLoseNoEdit)
{
    PrivateHome home;
    const auto store = storeWithUnits(home, 2);
    std::atomic<int> ready { 0 };
    std::string problems[2];
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            problems[w] = writeRoles(store, w);
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(problems[0], "");
    EXPECT_EQ(problems[1], "");
    expectEveryRole(store, 2);
}

TEST(SystemWritersTest, TwoProcessesEditingAtOnceLoseNoEdit)
{
    PrivateHome home;
    const auto store = storeWithUnits(home, 2);
    const auto go = store.file().getSiblingFile("go");
    const auto ready = store.file().getSiblingFile("ready");
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray { juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                                                writerOption, store.file().getFullPathName(), "1" }));
    ASSERT_TRUE(waitForFile(ready, std::chrono::seconds(30)));
    ASSERT_TRUE(go.create());
    EXPECT_EQ(writeRoles(store, 0), "");
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    expectEveryRole(store, 2);
}

// The second process of TwoProcessesEditingAtOnceLoseNoEdit: says it is ready beside the file,
// waits for the word to go, and writes its roles.
int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == writerOption)
    {
        const SystemStore store { juce::File(juce::String::fromUTF8(argv[2])) };
        if (! store.file().getSiblingFile("ready").create() || ! waitForFile(store.file().getSiblingFile("go"), std::chrono::seconds(30)))
            return 2;
        const auto problem = writeRoles(store, std::atoi(argv[3]));
        std::cout << problem;
        return problem.empty() ? 0 : 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
