#pragma once

#include "stall/StallComponent.h"
#include "utilities/DesignWaits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFileTransferPackage;
class CPackageFileEntry;
class CVOLM4_FileTransferMessage;
struct CVOLM4ReceivedBytes;

// Downloads packages of files from the store block by block and serves stall files to it. It talks to the
// stall device and the "file_transfer" channel over queue pairs; it has no clean-up step. Its queue and its
// position live in two files under the root folder so a transfer survives a restart.
class CFileTransferManager : public CStallComponent {
public:
    enum PkgMode {
        kIdleOnline = 0,
        kIdleLocal = 1,
        kPkgDownloadOnline = 2,
        kPkgDownloadLocal = 3,
        kFileDownloadOnline = 4,
        kFileDownloadLocal = 5,
    };

    // When a lost answer or a failed file is tried again. Tests shorten them.
    struct Timing {
        // Outstanding block requests are asked again from the accepted offset only after a whole wait of this
        // long in which none of the transfer's answers came (accepted or not) and the message the store link is
        // receiving grew by less than kAnswerOnItsWayBytesPerSecond. Each repeat doubles the wait, up to the
        // longest; only a repeat that proves to have brought a lost answer brings the first wait back.
        std::chrono::milliseconds blockAnswerTimeout = DesignWaitTime(DesignWait::TransferBlockAnswer);
        std::chrono::milliseconds longestBlockAnswerWait = 16 * DesignWaitTime(DesignWait::TransferBlockAnswer);
        // A file that failed its check or could not be read is fetched again after this pause, doubled for
        // each further failure up to the longest, at most retries times; then the package goes on.
        std::chrono::milliseconds firstRetryPause { 2000 };
        std::chrono::milliseconds longestRetryPause { 60000 };
        int retries = 3;
        // Where the time is read; empty: the steady clock. A test holds the time still with it.
        std::function<std::chrono::steady_clock::time_point()> now;
        // Where the free space of a folder's disk is read; empty: the disk itself.
        std::function<std::optional<uint64_t>(const std::string& folder)> freeBytes;
    };

    // What the store announces is written only while the disk keeps this much free, and a package has at most
    // this many files.
    static constexpr uint64_t kFreeSpaceMarginBytes = 256ull * 1024 * 1024;
    static constexpr int kMaxPackageEntries = 10000;
    // A message being received that grows this fast may be a block answer on its way over a slow link; whose it is
    // shows only once it is whole. Far less than a link carrying a block answer, however slow, and more than the
    // part of another channel's small message the wait can end in.
    static constexpr uint64_t kAnswerOnItsWayBytesPerSecond = 256;
    // A file whose requests were asked again this many times with no block taken in between fails at the end of
    // the next wait: the store is not answering it, and the packages behind it wait.
    static constexpr int kMostRepeatsWithoutABlock = 5;
    CFileTransferManager();
    ~CFileTransferManager() override;

    void Initialize();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    // Before Start only.
    void SetTiming(const Timing& timing) { m_timing = timing; }
    // Before Start only: what the store link has received (none: no answer counts as on its way).
    void SetStoreLinkReceivedBytes(std::shared_ptr<const CVOLM4ReceivedBytes> bytes)
    {
        m_linkReceivedBytes = std::move(bytes);
    }

protected:
    void Step() override;
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point Now() const { return m_timing.now ? m_timing.now() : Clock::now(); }

    // Stall device packets.
    void QueuePackage(std::unique_ptr<CAppBusPacket> packet);
    void CancelPackage(std::unique_ptr<CAppBusPacket> packet);
    void AnswerPendingPackage(std::unique_ptr<CAppBusPacket> packet);
    void OfferFile(std::unique_ptr<CAppBusPacket> packet);
    void ReadSettings();

    // Channel packets.
    void DrainChannel();
    void AcceptBlock(CVOLM4_FileTransferMessage& message);
    void ServeBlock(std::unique_ptr<CAppBusPacket> packet, CVOLM4_FileTransferMessage& message);
    bool PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    int32_t BlockSize() const { return m_blockSize; }
    // The longest answer the current file may take at the accepted offset.
    int64_t LongestAnswer(const CPackageFileEntry& entry) const;

    // The package machine.
    void DownloadStep();
    void StepPkgDownloadOnline();
    void StepFileDownloadOnline();
    void StartFile();
    void RequestBlock(const CPackageFileEntry& entry);
    // Starts a wait for block answers from now.
    void StartAnswerWait();
    std::chrono::milliseconds AnswerWait() const;
    // A block answer of the current file came that was not taken (out of order, or one already taken).
    void NoteUntakenAnswer(int32_t blockId);
    // An answer was taken: once the answers after a repeat's come, the repeat is known to have brought a lost
    // answer, or nothing new when the same answers came twice.
    void JudgeRepeat(int32_t blockId);
    // The file is whole: a repeat of its last blocks, which no answer after it judges, is judged by whether an
    // answer came twice so far.
    void JudgeRepeatAtFileEnd();
    // A block answer for a file other than the one being fetched came.
    void NoteAnswerOfAnotherFile(const std::string& localName, int32_t blockId);
    // Asks the outstanding requests again when a whole wait has passed with none of their answers coming; false when
    // the file failed instead.
    bool AskAgainIfLost(const CPackageFileEntry& entry);
    // Asks for the rest of the file from the accepted offset.
    void AskFromAcceptedOffset();
    // Bytes of the message now being received that came in since the wait began.
    uint64_t BytesOnTheWaySinceWaitStart() const;
    uint64_t LinkReceivedBytes() const;
    void FinishFile();
    // Ends the current file with a failure status; failures that may pass are tried again later.
    void FailFile(int32_t status, bool mayRetry);
    void NextFile();
    void FinishPackage();
    // Sends the current package, each entry with its status, to its requester; the manager goes idle.
    void HandBack();
    // Hands the package back with its unfinished files marked as refused for want of room.
    void HandBackForWantOfRoom();
    // Refuses (logged) the rest of a package that has too many files (as missing, the package ends) or would
    // leave the disk below its margin (for want of room); true when refused and handed back.
    bool RefuseWhatDoesNotFit();
    void GoIdle();
    void Restore();
    void Reset();
    void RemovePackage(size_t index);
    void DropPackagesThatDoNotPersist();
    // A resumed file is cut back to the accepted offset (an append may have outlived the saved state).
    void RewindPartialFile();

    // Files and folders of the current package.
    const CPackageFileEntry* CurrentEntry() const;
    std::string DestinationFolder() const;
    // The file's place below the package folder, or nullopt (logged) when its name leads out of it.
    std::optional<std::string> EntryPath(const CPackageFileEntry& entry) const;
    bool CreateMissingFolders(const std::string& filePath);
    // Syncs the file and every folder from its own up to the root folder; false when one cannot be synced.
    bool MakeDurable(const std::string& filePath) const;
    void DeleteFileFor(const std::string& path, const char* reason);
    void DeletePartialFile(const char* reason);
    void DeleteAllFiles();

    void SaveDownloadState();
    void SavePackageList();
    void SaveBoth();

    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
    Timing m_timing;

    int m_blocksInFlightLimit = -1;
    int m_blockSize = -1;
    std::string m_rootFolder;
    std::string m_folder;
    std::string m_packageListPath;
    std::string m_downloadStatePath;

    bool m_online = false;
    int m_pkgMode = kIdleOnline;
    std::deque<std::unique_ptr<CFileTransferPackage>> m_queue;
    CFileTransferPackage* m_current = nullptr;
    std::vector<std::string> m_directoriesCreated;
    uint32_t m_fileIndex = 0;
    int32_t m_requestedBlock = 0;
    int32_t m_actualBlock = 0;
    int32_t m_requestedOffset = 0;
    int32_t m_actualOffset = 0;
    int m_blocksInFlight = 0;

    std::shared_ptr<const CVOLM4ReceivedBytes> m_linkReceivedBytes;
    // The wait for block answers under way: its start, the link's count then, and the repeats not known to have
    // brought a lost answer (each doubles the wait).
    Clock::time_point m_answerWaitStart {};
    uint64_t m_linkBytesAtWaitStart = 0;
    int m_repeatsWithoutAnswer = 0;
    // After a repeat: the first block not asked for before it, and whether an answer came twice since.
    std::optional<int32_t> m_repeatEndBlock;
    bool m_answerCameTwice = false;
    // A repeat of a file's last blocks, judged to have brought a lost answer once the file was whole: its answers
    // coming again after it (on the same link) show it brought nothing new, and its repeats count again.
    struct RepeatJudgedAtFileEnd {
        std::string localName;
        int32_t endBlock = 0;
        int repeatsWithoutAnswer = 0;
    };
    std::optional<RepeatJudgedAtFileEnd> m_judgedAtFileEnd;
    // Repeats since the file's last block was taken (or the file was started).
    int m_repeatsSinceBlock = 0;
    // The requests of the current file made since it was last asked from its accepted offset, in order.
    struct AskedBlock {
        int32_t blockId = 0;
        int32_t offset = 0;
    };
    std::deque<AskedBlock> m_asked;
    // The largest block asked for in this file: a smaller block size read again meanwhile does not shorten the
    // answers to requests made before it.
    int32_t m_largestBlockAsked = 0;
    int m_failuresOfFile = 0;
    std::optional<Clock::time_point> m_retryAt;
};
