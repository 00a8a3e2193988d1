// The inbox mover and the install scheduler of the software manager.

#include "data/report/shared/SoftwareStateStreams.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/software/SoftwareManager.h"
#include "utilities/FileSystem.h"
#include "utilities/TestHold.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Moves software packages from the inbox into the install area and runs their install scripts when
// due, as two state machines stepped over and over. The mover locks a finished package, copies it
// to a staging folder, marks it staged, renames it into the install area and clears the inbox,
// then sets rebuildRequested on the scheduler. The scheduler rebuilds its list from the folders on
// disk, picks one due package, marks it installed, runs its script, removes the folder and reports
// the outcome. Progress is held in marker files as well as in memory, so the boot steps can finish
// or discard what a stop or power cut interrupted; the order of marking, syncing, renaming and
// deleting is what makes that work.
constexpr const char* kCategory = "Software Mgr";
// A package that cannot be copied into the install area this often in a row is dropped and reported failed.
constexpr int kMoveTries = 3;
// The install record has no code of its own for a package that could not be moved in: it is reported as one
// deleted unrun, which it is.
constexpr int kDeletedUnrunError = 4;

// Can be called again for the same package: a rescan, a rebuild and a given-up move all come
// through here, and the check keeps a second stream from being added for one id.
void EnsureInstallStream(const std::string& id)
{
    if (!StateStreamExists("SoftwareInstall", id)) {
        AddStateStream(std::make_unique<CSoftwareInstallStateStream>(id));
    }
}

// The marker's name is only on disk once its folder is synced too.
void SyncFolder(const std::string& folder)
{
    // A failed open skips the fsync, and the descriptor is closed only if there is one. Failure is
    // logged and not returned, so callers carry on either way.
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || fsync(descriptor) != 0) {
        LOG_ERROR(kCategory, "Failed to sync folder %s", folder.c_str());
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
}

}  // namespace

// Test hook, off unless VALKO_SOFTWARE_KILL_AT names the step: the program ends there at once, as it would in a
// power cut.
void SoftwareKillPointForTest(const char* step) { KillAtTestPoint("VALKO_SOFTWARE_KILL_AT", step); }

namespace {

// Without the trailing "/" the delete functions want.
std::string Bare(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

}  // namespace

// ---- Inbox mover ---------------------------------------------------------------------------------------------

void CSoftwareManager::StepInboxMover()
{
    // The three functions are the boot, the repeated step and the end. A step handles one state
    // and returns, so a long move is spread over many calls, and TakeShutdown at the head of a
    // state is where a stop gets in between.
    StepMachine(
        m_mover,
        [this] {
            // Runs before the first scan, so staged packages left from the last run are committed
            // or cleaned up before new ones are taken from the inbox.
            RecoverStagedPackages();
            m_mover.timer.Start();
            m_mover.state = InboxMoverState::Scan;
        },
        [this] {
            InboxMover& m = m_mover;
            switch (m.state) {
            case InboxMoverState::Scan:
                if (!TakeShutdown(m) && m.timer.IsExpired()) {
                    m.timer.Restart();
                    ScanInbox();
                }
                break;
            case InboxMoverState::NextPackage:
                if (TakeShutdown(m)) {
                    break;
                }
                // Failures are counted per package, so the count starts again before the next one
                // is chosen.
                m.copyFailures = 0;
                // The lock map doubles as the work list: a package leaves it in CleanInbox or
                // GiveUpMove, and an empty map means the batch is through. The schedule is rebuilt
                // once for the whole batch, not once per package.
                if (m.locks.empty()) {
                    m.currentId.clear();
                    LOG_DEBUG(kCategory, "Done moving packages from inbox, notifying install schedule");
                    m_install.rebuildRequested = true;
                    m.state = InboxMoverState::Scan;
                } else {
                    m.currentId = m.locks.begin()->first;
                    LOG_DEBUG(kCategory, "Beginning to move %s from inbox", m.currentId.c_str());
                    m.state = InboxMoverState::ClearTarget;
                }
                break;
            case InboxMoverState::ClearTarget:
                // A move that waits for another try never holds up the stop: the package stays in the inbox.
                if (TakeShutdown(m) || !MayRetry(m.retryPause)) {
                    break;
                }
                // With a staged marker present nothing may be deleted: the inbox copy may already
                // have lost its done marker, and the staging or install folder may then be the one
                // copy that counts. Without it, leftovers in both places go, so the copy starts
                // from nothing.
                if (PathExists(StagedMarker(m.currentId)) ||
                    (DeleteDirectory(Bare(InstallFolder(m.currentId)), true) == 0 &&
                     DeleteDirectory(Bare(StagingFolder(m.currentId)), true) == 0)) {
                    LOG_DEBUG(kCategory, "Cleared destination area for inbox packages %s", m.currentId.c_str());
                    m.state = InboxMoverState::CopyPackage;
                } else {
                    LOG_WARNING(kCategory, "Failed to clear destination area for inbox package %s",
                                m.currentId.c_str());
                    StartRetryPause(m.retryPause);
                }
                break;
            case InboxMoverState::CopyPackage:
                if (TakeShutdown(m)) {
                    break;
                }
                if (CopyPackageIn(m.currentId)) {
                    LOG_DEBUG(kCategory, "Copied package %s from the inbox. Cleaning up inbox package",
                              m.currentId.c_str());
                    m.state = InboxMoverState::CleanInbox;
                    break;
                }
                // A half copy gives its room back at once: on a full disk it would starve everything else.
                if (!PathExists(StagedMarker(m.currentId))) {
                    DeleteDirectory(Bare(StagingFolder(m.currentId)), true);
                }
                // The count goes up before the test: the first and second failures lead back to
                // ClearTarget, and the third, with kMoveTries at 3, gives the package up.
                if (++m.copyFailures >= kMoveTries) {
                    GiveUpMove(m.currentId);
                    m.state = InboxMoverState::NextPackage;
                    break;
                }
                LOG_WARNING(kCategory, "Failed to copy package %s from the inbox. Cleaning up and trying again",
                            m.currentId.c_str());
                m.state = InboxMoverState::ClearTarget;
                // The pause started here is waited out in ClearTarget, which does nothing until
                // MayRetry agrees.
                StartRetryPause(m.retryPause);
                break;
            case InboxMoverState::CleanInbox:
                // Takes the package off the work list too; left in the map, it would be picked
                // again by NextPackage. On later tries the lock is already gone and the call does
                // nothing.
                ReleaseLock(m.currentId);
                if (TakeShutdown(m) || !MayRetry(m.retryPause)) {
                    break;
                }
                // The staged marker goes last, and only once the inbox folder is gone. If the
                // program ends between the two, the marker is still there for
                // RecoverStagedPackages to finish the job.
                if (DeleteInboxPackage(m.currentId) && RemoveFile(StagedMarker(m.currentId)) == 0) {
                    SoftwareKillPointForTest("Moved");
                    m.state = InboxMoverState::NextPackage;
                } else {
                    LOG_WARNING(kCategory, "Failed to delete package %s from the inbox. Trying again",
                                m.currentId.c_str());
                    StartRetryPause(m.retryPause);
                }
                break;
            }
        },
        [this] {
            // A half copy of a move the stop broke off goes; a staged one is finished at the next boot.
            if (!m_mover.currentId.empty() && !PathExists(StagedMarker(m_mover.currentId))) {
                DeleteDirectory(Bare(StagingFolder(m_mover.currentId)), true);
            }
            m_mover.currentId.clear();
            ReleaseAllLocks();
        });
}

// Collects packages whose done marker is present and which have no staged marker, reports the
// start of each, then locks them. The mover leaves Scan only if at least one lock is held.
void CSoftwareManager::ScanInbox()
{
    const std::string inbox = RootPath("/inbox/stall/software/");
    std::vector<std::string> done;
    for (const std::string& id : ListSubdirectories(inbox)) {
        // The folder name becomes the package id and is built into paths that are later deleted
        // whole, so names that are not plain are passed over.
        if (IsPlainFolderName(id) && PathExists(FindNoCase(InboxFolder(id), kDoneMarker)) &&
            !PathExists(StagedMarker(id))) {
            done.push_back(id);
        }
    }
    if (done.empty()) {
        return;
    }
    LOG_DEBUG(kCategory, "Detected %d done package(s) in the inbox.", static_cast<int>(done.size()));
    for (const std::string& id : done) {
        EnsureInstallStream(id);
        ReportSoftwareInstallStart(id);
    }
    for (const std::string& id : done) {
        // A package that cannot be locked is left as it is and does not hold up the others. Its
        // done marker is still there, so a later scan finds it and reports its start again.
        if (!LockInboxPackage(id)) {
            LOG_WARNING(kCategory, "Failed to lock inbox package %s", id.c_str());
            LOG_DEBUG(kCategory, "Failed to acquire lock on inbox package %s", id.c_str());
        }
    }
    if (!m_mover.locks.empty()) {
        SoftwareKillPointForTest("Locked");
        m_mover.state = InboxMoverState::NextPackage;
    }
}

bool CSoftwareManager::LockInboxPackage(const std::string& id)
{
    // A lock already held must be caught here: flock belongs to the open file, so opening the
    // marker a second time and locking it would be refused even within this program.
    if (m_mover.locks.count(id)) {
        return true;
    }
    // Opened anew for writing as the design does, and held with flock so no other holder shares it.
    const std::string path = FindNoCase(InboxFolder(id), kDoneMarker);
    // O_CLOEXEC keeps the descriptor out of the install scripts, where an inherited copy would
    // hold the lock after it is closed here. O_NOFOLLOW refuses a marker that is a symbolic link.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) {
        return false;
    }
    // LOCK_NB makes a marker held elsewhere fail at once instead of blocking the step.
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        close(file);
        return false;
    }
    // The map owns the descriptor from here on. Closing it in ReleaseLock or ReleaseAllLocks is
    // what gives up the flock.
    m_mover.locks[id] = file;
    return true;
}

void CSoftwareManager::ReleaseLock(const std::string& id)
{
    auto found = m_mover.locks.find(id);
    if (found != m_mover.locks.end()) {
        close(found->second);
        m_mover.locks.erase(found);
    }
}

void CSoftwareManager::ReleaseAllLocks()
{
    // The entries are erased after the loop, since erasing inside it would invalidate the iterator
    // in use.
    for (const auto& lock : m_mover.locks) {
        close(lock.second);
    }
    m_mover.locks.clear();
}

std::string CSoftwareManager::StagingFolder(const std::string& id) const
{
    return RootPath("/data/stall/software-staging/" + id + "/");
}

std::string CSoftwareManager::StagedMarker(const std::string& id) const
{
    return RootPath("/data/stall/software-staging/" + id + ".staged");
}

// Works in two parts that can be retried apart: once the staged marker is written, a later call
// skips the copying and only repeats the commit. False means either part failed, and the marker
// tells the caller which.
bool CSoftwareManager::CopyPackageIn(const std::string& id)
{
    // Copied beside the install area first and marked whole there, so a half copy is never scheduled or run.
    if (!PathExists(StagedMarker(id))) {
        const std::string inbox = InboxFolder(id);
        if (!CopyDirectory(inbox, StagingFolder(id), { FindNoCase(inbox, kDoneMarker) }) ||
            !WriteFileAtomically(StagedMarker(id), "", 0644, nullptr)) {
            return false;
        }
        SoftwareKillPointForTest("Staged");
    }
    return CommitStagedPackage(id);
}

// Can be repeated from any point where it stopped, and is called both by the running mover and at
// boot. It needs the staged marker to have been written first, since it takes away the inbox
// copy's standing.
bool CSoftwareManager::CommitStagedPackage(const std::string& id)
{
    // The inbox copy stops counting as a package before the staged one takes its place: whatever the moment
    // of a power cut, exactly one of them holds the package.
    const int unmarked = RemoveFile(FindNoCase(InboxFolder(id), kDoneMarker));
    // ENOENT counts as success: an earlier attempt has already removed the done marker and stopped
    // further on.
    if (unmarked != 0 && unmarked != ENOENT) {
        return false;
    }
    if (unmarked == 0) {
        // Puts the removal on disk before the rename below, so a power cut cannot bring the done
        // marker back beside an installed package.
        SyncFolder(InboxFolder(id));
    }
    SoftwareKillPointForTest("InboxUnmarked");
    // No staging folder while the staged marker exists means an earlier call already renamed it
    // into place. Only the inbox cleanup is left, so this is success.
    if (!PathExists(StagingFolder(id))) {
        return true;
    }
    const std::string area = RootPath("/data/stall/software/");
    CreateDirectoryTree(area);
    // A rename cannot replace a folder that has files in it, so an older folder of the same id
    // goes first. If either call fails, the staged copy and its marker remain for the next try.
    if (DeleteDirectory(Bare(InstallFolder(id)), true) != 0 ||
        std::rename(Bare(StagingFolder(id)).c_str(), Bare(InstallFolder(id)).c_str()) != 0) {
        return false;
    }
    SyncFolder(area);
    SoftwareKillPointForTest("Renamed");
    return true;
}

// Called after CommitStagedPackage has succeeded, when the inbox copy is no longer needed. The
// single removal's result is ignored because DeleteDirectory takes whatever is left, and its
// result decides.
bool CSoftwareManager::DeleteInboxPackage(const std::string& id)
{
    const std::string folder = Bare(InboxFolder(id));
    // One file goes on its own first, so that a test can cut the power in the middle of the removal.
    const std::vector<std::string> files = ListFileNames(folder);
    if (!files.empty()) {
        RemoveFile(folder + "/" + files.front());
        SoftwareKillPointForTest("CleaningInbox");
    }
    return DeleteDirectory(folder, true) == 0;
}

// Finishes or discards what the last run left in the staging area. The marker files sit beside the
// folders they speak for: "pkg1.staged" belongs to the folder "pkg1".
void CSoftwareManager::RecoverStagedPackages()
{
    const std::string staging = RootPath("/data/stall/software-staging/");
    const std::string suffix = ".staged";
    for (const std::string& name : ListFileNames(Bare(staging))) {
        // The suffix has 7 characters, so a file named just ".staged" is skipped; it would give an
        // empty id and paths to the staging area itself.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string id = name.substr(0, name.size() - suffix.size());
        if (!IsPlainFolderName(id)) {
            continue;
        }
        // Each call runs only if the one before it succeeded, with the marker removed last. A
        // failure anywhere leaves the marker, and the next boot starts again from the commit.
        if (CommitStagedPackage(id) && DeleteInboxPackage(id) && RemoveFile(StagedMarker(id)) == 0) {
            LOG_INFO(kCategory, "Finished moving package %s into the install area", id.c_str());
        } else {
            LOG_WARNING(kCategory, "Failed to finish moving package %s into the install area", id.c_str());
        }
    }
    // A staged folder without its mark is a copy that a stop or a power cut broke off.
    for (const std::string& id : ListSubdirectories(staging)) {
        if (!PathExists(StagedMarker(id)) && DeleteDirectory(Bare(staging + id), true) == 0) {
            LOG_DEBUG(kCategory, "Deleted the half copy of package %s", id.c_str());
        }
    }
}

// Removes the package from the lock map, the staging area and the inbox. The inbox folder has to
// go as well, or its done marker could have the next scan start the same move over. The exit code
// is reported as -1 because no script ran.
void CSoftwareManager::GiveUpMove(const std::string& id)
{
    LOG_ERROR(kCategory, "Gave up moving package %s from the inbox after %d failed copies", id.c_str(), kMoveTries);
    ReleaseLock(id);
    DeleteDirectory(Bare(StagingFolder(id)), true);
    RemoveFile(StagedMarker(id));
    if (DeleteDirectory(Bare(InboxFolder(id)), true) != 0) {
        LOG_WARNING(kCategory, "Failed to delete package %s from the inbox", id.c_str());
    }
    EnsureInstallStream(id);
    ReportSoftwareInstallExit(id, kDeletedUnrunError, -1, "");
    RemoveStateStream("SoftwareInstall", id);
}

// ---- Install scheduler ---------------------------------------------------------------------------------------

void CSoftwareManager::StepInstallScheduler()
{
    StepMachine(
        m_install, [this] { BootInstallScheduler(); },
        [this] {
            InstallScheduler& s = m_install;
            switch (s.state) {
            case InstallState::Watch:
                if (TakeShutdown(s)) {
                    break;
                }
                // Tested before due packages, so the choice is made from a fresh list. This also
                // drops the package just installed: choosing it does not take it out of pending,
                // and only the rebuild does.
                if (s.rebuildRequested) {
                    s.rebuildRequested = false;
                    LOG_DEBUG(kCategory, "Rebuilding install schedule");
                    RebuildInstallSchedule();
                    SendSoftwareStatus();
                } else if (s.pending.HasDue()) {
                    // Takes one package at a time. Others due at the same moment stay in the list
                    // and get their turn after the rebuild that follows this install.
                    s.currentId = s.pending.DueIds(GetLocalNow()).front();
                    s.state = InstallState::Installing;
                }
                break;
            // No stop is taken in this state: marking, running the script and moving on happen
            // within one step, and the stop is looked at again in RemovingFolder.
            case InstallState::Installing: {
                const std::string marker = InstallFolder(s.currentId) + kInstalledMarker;
                // Written before the script starts: a script that ends the program is never run again.
                const int file = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (file < 0 || fsync(file) != 0) {
                    LOG_ERROR(kCategory, "Failed to mark package %s as installed", s.currentId.c_str());
                }
                if (file >= 0) {
                    close(file);
                }
                SyncFolder(InstallFolder(s.currentId));
                SoftwareKillPointForTest("MarkedInstalled");
                ReportSoftwareInstallRunning(s.currentId);
                LOG_DEBUG(kCategory, "Executing install script for package %s", s.currentId.c_str());
                RunInstallScript();
                SoftwareKillPointForTest("ScriptRan");
                s.state = InstallState::RemovingFolder;
                break;
            }
            case InstallState::RemovingFolder:
                // Its "package.installed" has the folder deleted at the next boot: the stop need not wait.
                if (TakeShutdown(s) || !MayRetry(s.retryPause)) {
                    break;
                }
                if (DeleteDirectory(Bare(InstallFolder(s.currentId)), true) == 0) {
                    SoftwareKillPointForTest("FolderRemoved");
                    LOG_DEBUG(kCategory, "Deleted directory for install package %s", s.currentId.c_str());
                    // The folder is gone but pending still lists the package; the rebuild clears
                    // that entry before Watch looks for due packages again.
                    s.rebuildRequested = true;
                    s.state = InstallState::Finishing;
                } else {
                    LOG_WARNING(kCategory, "Failed to delete install directory for package %s. Trying again.",
                                s.currentId.c_str());
                    StartRetryPause(s.retryPause);
                }
                break;
            case InstallState::Finishing:
                FinishInstall();
                break;
            case InstallState::RestartProposed:
                if (TakeShutdown(s) || !s.answerReceived) {
                    break;
                }
                // Cleared before acting, so that after a refusal and a new proposal the old answer
                // is not taken for the new one.
                s.answerReceived = false;
                if (s.allowed) {
                    // Uses the exit code kept from the script, which is why FinishInstall leaves
                    // s.script and currentId in place when a restart is wanted. They are cleared
                    // after the command is sent.
                    SendStallCommand(RestartCommand(s.script.exitCode), "Install");
                    s.script = ScriptResult();
                    s.currentId.clear();
                    s.state = InstallState::Restarting;
                } else {
                    ProposeUpgrade();
                }
                break;
            // No further package is started from here; the state has no way on but the shutdown.
            case InstallState::Restarting:
                TakeShutdown(s);
                break;
            }
        },
        [] {});
}

// If a marked folder cannot be deleted, its script still does not run again, because
// RebuildInstallSchedule skips folders with the installed marker.
void CSoftwareManager::BootInstallScheduler()
{
    DeleteInstalledPackages();
    LoadManifest();
    RebuildInstallSchedule();
}

// True means the package can be scheduled at the time given; false has RebuildInstallSchedule
// report it failed and delete it.
bool CSoftwareManager::ReadPackageActivationTime(const std::string& id, CSystemTime& time)
{
    // Set first, so a package without an activation file is due at once.
    time = GetLocalNow();
    const std::string path = FindNoCase(InstallFolder(id), kActivationFile);
    if (!PathExists(path)) {
        LOG_DEBUG(kCategory, "Activation file does not exist for package %s, default to now", id.c_str());
        return true;
    }
    std::string text;
    if (!ReadFileToString(path, text)) {
        LOG_ERROR(kCategory, "Failed to read activation file for package %s, default to now", id.c_str());
        return false;
    }
    std::string written;
    switch (ReadActivationTime(text, time, written)) {
    case ActivationRead::Ok:
        return true;
    case ActivationRead::BadTime:
        // Never taken as now: dropped unrun, as one without a time.
        LOG_ERROR(kCategory, "Activation time \"%s\" of package %s does not read as a time",
                  TextForLog(written).c_str(), id.c_str());
        return false;
    case ActivationRead::NotJson:
        LOG_ERROR(kCategory, "Failed to parse JSON activation time for package %s, default to now", id.c_str());
        return false;
    default:
        LOG_ERROR(kCategory, "Failed to extract activation time tag from JSON for package %s, default to now",
                  id.c_str());
        return false;
    }
}

// Builds the list from the folders on disk alone, so it can be repeated at any time and picks up
// packages added or removed since the last call. Folders marked installed are left out, and those
// with an unusable activation time are reported and deleted.
void CSoftwareManager::RebuildInstallSchedule()
{
    m_install.pending.Clear();
    for (const std::string& id : ListSubdirectories(RootPath("/data/stall/software/"))) {
        if (PathExists(FindNoCase(InstallFolder(id), kInstalledMarker))) {
            continue;
        }
        CSystemTime time;
        if (ReadPackageActivationTime(id, time)) {
            m_install.pending.Insert(id, time);
            continue;
        }
        ReportSoftwareInstallExit(id, 4, -1, "");
        if (DeleteDirectory(Bare(InstallFolder(id)), true) != 0) {
            LOG_ERROR(kCategory, "Failed to delete package with bad activation time %s", id.c_str());
        }
    }
    // A package found on disk at boot did not pass through this run's ScanInbox, so its stream may
    // have to be added before the report. The schedule holds local times, while the report is
    // given UTC.
    for (const ScheduleEntry& entry : m_install.pending.Entries()) {
        EnsureInstallStream(entry.first);
        ReportSoftwareInstallScheduled(entry.first, LocalToUtc(entry.second));
    }
}

void CSoftwareManager::LoadManifest()
{
    // Emptied first, so a file that is missing or does not parse leaves an empty manifest instead
    // of the previous one.
    m_install.manifest = Json::Value();
    std::string text;
    if (!ReadFileToString(RootPath("/data/stall/software/software-manifest.json"), text)) {
        LOG_TRACE(kCategory, "Unable to load installation manifest from disk");
        return;
    }
    Json::Value manifest;
    if (!ParseJsonObjectOrArray(text, manifest)) {
        LOG_ERROR(kCategory, "Unable to parse JSON from installation manifest");
        return;
    }
    m_install.manifest = manifest;
}

// Clears folders whose script was already started in an earlier run, whether the script ended the
// program, the power failed or the stop came before the folder was removed.
void CSoftwareManager::DeleteInstalledPackages()
{
    for (const std::string& id : ListSubdirectories(RootPath("/data/stall/software/"))) {
        if (!PathExists(FindNoCase(InstallFolder(id), kInstalledMarker))) {
            continue;
        }
        if (DeleteDirectory(Bare(InstallFolder(id)), true) == 0) {
            LOG_DEBUG(kCategory, "Deleted installed package %s", id.c_str());
        } else {
            LOG_ERROR(kCategory, "Failed to delete installed package %s", id.c_str());
        }
    }
}

// Leaves its outcome in m_install.script for FinishInstall, which runs a few steps later when the
// package folder is already gone.
void CSoftwareManager::RunInstallScript()
{
    ScriptResult& result = m_install.script;
    const std::string folder = InstallFolder(m_install.currentId);
    const std::string script = FindNoCase(folder, kInstallScript);
    if (!PathExists(script)) {
        LOG_WARNING(kCategory, "No install script present for package %s", m_install.currentId.c_str());
        // A missing script counts as not started, so FinishInstall takes its failure branch.
        result = { false, 8, 0 };
        return;
    }
    result.started =
        RunScript(script, RootPath("/data/stall/software/install.log"),
                  { { "BATCH_DIRECTORY", folder }, { "CURRENT_APP_DIRECTORY", m_programFolder } }, result.exitCode);
    // Tells only whether the script could be started: a script that ran and returned 3 has error
    // code 0 and exit code 3, while one that could not be started has error code 2.
    result.errorCode = result.started ? 0 : 2;
}

// Runs once per install, after the folder is removed. The manifest is read again because the
// script may have changed it, and before the status is sent.
void CSoftwareManager::FinishInstall()
{
    InstallScheduler& s = m_install;
    LoadManifest();
    SendSoftwareStatus();
    const std::string log = TakeScriptLog(RootPath("/data/stall/software/install.log"));
    // A restart needs a script that ran and an exit code for which RestartCommand gives a command.
    // The exit code of a script that did not start is not considered.
    const bool restart = s.script.started && RestartCommand(s.script.exitCode);
    if (s.script.started) {
        LOG_DEBUG(kCategory, "Successfully installed package %s", s.currentId.c_str());
        ReportSoftwareInstallLog(s.currentId, s.script.exitCode, log);
        if (restart) {
            ProposeUpgrade();
        } else if (s.script.exitCode == kExitReloadConfig) {
            // Tested after the restart codes and before the nonzero check, so a reload request is
            // not logged as an unknown code. Exit code 0 needs nothing beyond the log report.
            RequestConfigReload();
        } else if (s.script.exitCode != 0) {
            LOG_WARNING(kCategory, "Install script for package %s exited with unknown code %d", s.currentId.c_str(),
                        s.script.exitCode);
            ReportSoftwareInstallExit(s.currentId, 0, s.script.exitCode, log);
        }
    } else {
        LOG_WARNING(kCategory, "Failed to execute the install script for package %s", s.currentId.c_str());
        // The exit code is reported as -1 since no script ran; the error code says why.
        ReportSoftwareInstallExit(s.currentId, s.script.errorCode, -1, log);
    }
    // Comes after the last report for this package, in all branches.
    RemoveStateStream("SoftwareInstall", s.currentId);
    if (restart) {
        s.state = InstallState::RestartProposed;
        return;
    }
    // Reset only when no restart is pending, so the next package starts without the old result.
    s.script = ScriptResult();
    s.currentId.clear();
    s.state = InstallState::Watch;
}
