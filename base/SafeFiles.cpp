/*
 * Wraps the system's file calls in one set of small functions per platform, so that the two public
 * operations are written once on top of them. Reading asks the open descriptor, not the path, for
 * type and size, so the answers concern the very file that is read. Replacing keeps a fixed order:
 * create, write, flush, compare sizes, close, rename, sync the folder; a failure up to the rename
 * removes the new file and leaves the target alone. An OwnedDescriptor closes either operation's
 * file on every return path.
 */
#include "SafeFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#if defined(_WIN32)
    #include <fcntl.h>
    #include <io.h>
    #include <sys/stat.h>
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
    std::string systemMessage(int error)
    {
        return std::generic_category().message(error);
    }

    // ---- the few system calls, per platform ----
#if defined(_WIN32)
    int openForReading(const juce::File& file)
    {
        return ::_wopen(file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    }

    int createNew(const juce::File& file, SafeFiles::Readers)
    {
        // _O_EXCL makes the call fail with EEXIST when the name is taken, which the caller's retry
        // relies on. In text mode each LF would be written as CR LF: 10 bytes with one LF would
        // become 11, and the later size check would refuse the file.
        return ::_wopen(file.getFullPathName().toWideCharPointer(),
                        _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    }

    long long readSome(int fd, void* buffer, size_t size)
    {
        // _read takes an unsigned count but returns an int, so a request is capped at INT_MAX; the
        // caller's loop fetches the rest.
        return ::_read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
    }

    long long writeSome(int fd, const void* data, size_t size)
    {
        return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
    }

    bool regularFileSize(int fd, long long& size, bool& regular)
    {
        struct _stat64 status {};
        if (::_fstat64(fd, &status) != 0)
            return false;
        regular = (status.st_mode & _S_IFMT) == _S_IFREG;
        size = status.st_size;
        return true;
    }

    // The file's data and size reach the disk before the rename makes it the file of record.
    bool syncToDisk(int fd)
    {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
    }

    int closeFile(int fd) { return ::_close(fd); }

    // MOVEFILE_WRITE_THROUGH returns once the rename is on disk.
    std::string renameOver(const juce::File& from, const juce::File& to)
    {
        if (::MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        return std::system_category().message(static_cast<int>(::GetLastError()));
    }

    void syncFolder(const juce::File&) {}
#else
    // O_NONBLOCK: a FIFO opens at once (and is then refused as not a regular file).
    int openForReading(const juce::File& file)
    {
        return ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }

    int createNew(const juce::File& file, SafeFiles::Readers readers)
    {
        // The mode is the one the file is made with: no moment in which others could open it.
        const mode_t mode = readers == SafeFiles::Readers::ownerOnly ? 0600 : 0644;
        // O_EXCL also refuses a name that is a symbolic link, so nothing is written through one.
        // The umask can take bits away from the mode but never adds any.
        return ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }

    long long readSome(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
    long long writeSome(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

    bool regularFileSize(int fd, long long& size, bool& regular)
    {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return false;
        regular = S_ISREG(status.st_mode);
        size = static_cast<long long>(status.st_size);
        return true;
    }

    bool syncToDisk(int fd) { return ::fsync(fd) == 0; }
    int closeFile(int fd) { return ::close(fd); }

    std::string renameOver(const juce::File& from, const juce::File& to)
    {
        if (::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return {};
        return systemMessage(errno);
    }

    // The rename is an entry of the folder: on disk once the folder is. Best effort: a folder
    // that cannot be synced still holds the renamed file.
    void syncFolder(const juce::File& folder)
    {
        const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync(fd);
            ::close(fd);
        }
    }
#endif

    // Closes the descriptor it holds when it goes, unless released first.
    struct OwnedDescriptor
    {
        int fd = -1;
        ~OwnedDescriptor()
        {
            if (fd >= 0)
                closeFile(fd);
        }
        // The close's own result (a write-back error may show only there).
        bool close()
        {
            const int result = closeFile(fd);
            // Cleared even when the close failed: the number may already belong to a file another
            // thread opened, and the destructor must not close that one.
            fd = -1;
            return result == 0;
        }
    };
}

namespace SafeFiles
{
    std::string describeSize(size_t bytes)
    {
        // The largest unit that divides the size exactly is used, so nothing is rounded: 2097152
        // gives "2 MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
        if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
            return std::to_string(bytes / (1024 * 1024)) + " MiB";
        if (bytes >= 1024 && bytes % 1024 == 0)
            return std::to_string(bytes / 1024) + " KiB";
        return std::to_string(bytes) + " bytes";
    }

    SmallFile readSmallFile(const juce::File& file, size_t maxBytes)
    {
        SmallFile result;
        OwnedDescriptor in { openForReading(file) };
        if (in.fd < 0)
        {
            // Saved at once, since isDirectory makes system calls of its own that may change
            // errno.
            const int error = errno;
            if (error != ENOENT)
            {
                result.exists = true;
                // Windows opens no folder as a file (EACCES): it is refused for what it is.
                result.problem = file.isDirectory() ? "is not a regular file"
                                                    : "cannot be opened (" + systemMessage(error) + ")";
            }
            return result;
        }
        result.exists = true;

        long long size = 0;
        bool regular = false;
        if (! regularFileSize(in.fd, size, regular))
        {
            result.problem = "cannot be read (" + systemMessage(errno) + ")";
            return result;
        }
        const auto tooLarge = "is larger than " + describeSize(maxBytes);
        if (! regular)
        {
            result.problem = "is not a regular file";
            return result;
        }
        if (size < 0 || static_cast<unsigned long long>(size) > maxBytes)
        {
            result.problem = tooLarge;
            return result;
        }

        // Up to one byte more than allowed: a file that grew since is refused, not cut.
        std::vector<char> buffer(maxBytes + 1);
        size_t filled = 0;
        while (filled < buffer.size())
        {
            const auto got = readSome(in.fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                result.problem = "cannot be read (" + systemMessage(errno) + ")";
                return result;
            }
            if (got == 0)
                break;
            filled += static_cast<size_t>(got);
        }
        // The buffer's spare byte shows growth after the size check: with maxBytes 1024 there is
        // room for 1025, so a file now 5000 bytes long fills all 1025 and is refused, while one of
        // exactly 1024 passes.
        if (filled > maxBytes)
        {
            result.problem = tooLarge;
            return result;
        }
        result.bytes.append(buffer.data(), filled);
        return result;
    }

    std::string replaceAtomically(const juce::File& target, const void* data, size_t size, Readers readers)
    {
        const auto folder = target.getParentDirectory();
        juce::File temporary;
        OwnedDescriptor out;
        int error = 0;
        // Only a name collision is worth another try, with a fresh random name; other errors, such
        // as a missing folder, would most likely come back, so they end the loop at once.
        for (int attempt = 0; attempt < 8 && out.fd < 0; ++attempt)
        {
            temporary = folder.getChildFile("." + target.getFileName() + "."
                                            + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
            out.fd = createNew(temporary, readers);
            error = errno;
            if (out.fd < 0 && error != EEXIST)
                break;
        }
        // Returns without the cleanup below: no file was created here, and after eight collisions
        // the last name belongs to someone else's file.
        if (out.fd < 0)
            return "cannot create a file in " + folder.getFullPathName().toStdString() + " (" + systemMessage(error) + ")";

        // Usable only once the temporary exists. The argument is built before the body runs, so
        // errno is read before closing and deleting can change it. The close comes first because
        // Windows refuses to delete a file that is still open this way.
        const auto failed = [&](const std::string& reason) {
            if (out.fd >= 0)
                out.close();
            temporary.deleteFile();
            return reason;
        };

        const auto* bytes = static_cast<const char*>(data);
        size_t written = 0;
        // With size 0 the loop is skipped, data is not touched and the target becomes an empty
        // file.
        while (written < size)
        {
            const auto count = writeSome(out.fd, bytes + written, size - written);
            if (count < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure, because retrying a write that makes no progress could loop
            // forever.
            if (count <= 0)
                return failed("writing stopped after " + std::to_string(written) + " of " + std::to_string(size) + " bytes ("
                              + (count < 0 ? systemMessage(errno) : std::string("nothing more was written")) + ")");
            written += static_cast<size_t>(count); // a short write: the rest follows, or its error
        }
        if (! syncToDisk(out.fd))
            return failed("cannot flush the file to disk (" + systemMessage(errno) + ")");

        long long onDisk = -1;
        bool regular = false;
        if (! regularFileSize(out.fd, onDisk, regular))
            return failed("cannot check the written file (" + systemMessage(errno) + ")");
        if (onDisk != static_cast<long long>(size))
            return failed("the written file holds " + std::to_string(onDisk) + " bytes, not " + std::to_string(size));
        // Closed before the rename, as a close may still report a lost write and Windows does not
        // rename a file held open like this.
        if (! out.close())
            return failed("cannot close the written file (" + systemMessage(errno) + ")");

        if (const auto problem = renameOver(temporary, target); ! problem.empty())
            return failed("cannot rename the written file over " + target.getFullPathName().toStdString() + " (" + problem + ")");
        // The target is already replaced by now, so a failure here is not reported.
        syncFolder(folder);
        return {};
    }

    std::string replaceAtomically(const juce::File& target, const juce::String& utf8Text, Readers readers)
    {
        // The byte count leaves out the terminating null, so the file holds the text alone.
        return replaceAtomically(target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8(), readers);
    }
}
