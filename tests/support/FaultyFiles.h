#pragma once

// The machine's files behind the file-layer seam, counting every call and failing chosen calls
// on purpose, with the reasons a system would give. Shared by the tests and the file benchmark.

#include "FileLayer.h"

#include <QString>
#include <functional>
#include <map>

namespace testing {

class FaultyFiles : public kestrune::FileLayer
{
public:
    bool failOpenForWriting = false; // as on a read-only mount
    int failingWrite = 0;            // fail the n-th write (1-based) ...
    bool failLaterWrites = false;    // ... and every one after it
    QString writeError = QStringLiteral("no space left on device"); // with this reason
    bool oneByteAtATime = false;     // short writes: the disk takes one byte per call
    int failingFlush = 0;            // fail the n-th flush (1-based)
    int failingRead = 0;             // fail the n-th read (1-based)
    bool othersNeverKeptOut = false; // as where the system keeps no leases
    // Runs before each open, as another program would between the look at a path and its open.
    std::function<void()> beforeOpen;
    // Run before the n-th write, read or look at an open file (1-based) does anything, as
    // another program would.
    std::function<void(int call)> beforeWrite;
    std::function<void(int call)> beforeRead;
    std::function<void(int call)> beforeFileStatus;
    // Run before the n-th look whether others are still kept out (1-based), with the open file,
    // as the system would end the lease.
    std::function<void(int call, Handle file)> beforeKeptOutCheck;
    // Changes what a look at a path finds, as a file system would for another file.
    std::function<void(kestrune::FileStatus *)> afterPathStatus;
    std::map<QString, int> calls;
    int othersKeptOut = 0; // how many times the system kept other programs out

    kestrune::FileError pathStatus(const QString &path, kestrune::FileStatus *status) override
    {
        ++calls["pathStatus"];
        const kestrune::FileError error = real().pathStatus(path, status);
        if (!error && afterPathStatus)
            afterPathStatus(status);
        return error;
    }
    kestrune::FileError open(const QString &path, kestrune::FileAccess access,
                             Handle *file) override
    {
        ++calls["open"];
        if (beforeOpen)
            beforeOpen();
        if (failOpenForWriting && access == kestrune::FileAccess::ReadWrite)
            return kestrune::FileError(QStringLiteral("read-only file system"));
        return real().open(path, access, file);
    }
    bool keepOthersOut(Handle file) override
    {
        ++calls["keepOthersOut"];
        const bool kept = !othersNeverKeptOut && real().keepOthersOut(file);
        othersKeptOut += kept ? 1 : 0;
        return kept;
    }
    bool stillKeepsOthersOut(Handle file) override
    {
        const int call = ++calls["stillKeepsOthersOut"];
        if (beforeKeptOutCheck)
            beforeKeptOutCheck(call, file);
        return real().stillKeepsOthersOut(file);
    }
    kestrune::FileError fileStatus(Handle file, kestrune::FileStatus *status) override
    {
        const int call = ++calls["fileStatus"];
        if (beforeFileStatus)
            beforeFileStatus(call);
        return real().fileStatus(file, status);
    }
    kestrune::FileError read(Handle file, qint64 offset, char *buffer, qint64 count,
                             qint64 *done) override
    {
        const int call = ++calls["read"];
        if (beforeRead)
            beforeRead(call);
        if (call == failingRead)
            return kestrune::FileError(QStringLiteral("input/output error"));
        return real().read(file, offset, buffer, count, done);
    }
    kestrune::FileError write(Handle file, qint64 offset, const char *buffer, qint64 count,
                              qint64 *done) override
    {
        const int call = ++calls["write"];
        if (beforeWrite)
            beforeWrite(call);
        if (failingWrite > 0 && (call == failingWrite || (failLaterWrites && call > failingWrite)))
            return kestrune::FileError(writeError);
        return real().write(file, offset, buffer, oneByteAtATime ? 1 : count, done);
    }
    kestrune::FileError flush(Handle file) override
    {
        if (++calls["flush"] == failingFlush)
            return kestrune::FileError(QStringLiteral("input/output error"));
        return real().flush(file);
    }
    void close(Handle file) override
    {
        ++calls["close"];
        real().close(file);
    }

private:
    static kestrune::FileLayer &real() { return kestrune::FileLayer::system(); }
};

} // namespace testing
