#include "stall/ui/packages/CustomerProfilePackage.h"

#include "lumenkraft/package/LKPackageManager.h"
#include "utilities/ByteBuffer.h"
#include "utilities/log_manager/Log_Manager.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

std::string BytesOf(const CByteBuffer* bytes)
{
    return bytes && bytes->GetData() ? std::string(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize())
                                     : std::string();
}

constexpr const char* kCategory = "UI MANAGER";
constexpr int kStopWaitMs = 3000;

std::mutex g_hookLock;
std::function<void()> g_beforeDecode;

}  // namespace

CLKPackage* EnsureCustomerProfilePackage(const char* name)
{
    CLKPackageManager& packages = GetPackageManager();
    if (!packages.IsPackageLoaded(name)) {
        packages.LoadPackage(name, new CCustomerProfilePackage());
        packages.PushPackage(name);
    }
    return packages.IsPackageLoaded(name) ? packages.GetPackage(name) : nullptr;
}

bool AddCustomerProfileImage(CLKPackage& package, const char* imageName, const CByteBuffer* bytes)
{
    return package.AddImageFromData(imageName, BytesOf(bytes));
}

struct CProfilePictureDecoder::Shared {
    struct Job {
        uint64_t generation = 0;
        std::string name;
        std::string bytes;
    };
    struct Done {
        bool decoded = false;
        std::string name;
        LKDecodedImage bitmap;
    };

    std::mutex lock;
    std::condition_variable wake;
    // Every Start and Cancel makes the pictures before it stale.
    uint64_t generation = 0;
    std::optional<Job> next;
    uint64_t decoding = 0;
    std::optional<Done> done;
    bool stopping = false;
};

CProfilePictureDecoder::CProfilePictureDecoder()
    : m_shared(std::make_shared<Shared>())
{
    m_thread.SetName("ProfilePicture");
}

CProfilePictureDecoder::~CProfilePictureDecoder()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.IsRunning() && !m_thread.Wait(kStopWaitMs)) {
        LOG_ERROR(kCategory, "The profile picture thread did not stop within %d ms; it is left running", kStopWaitMs);
    }
    m_thread.Terminate();
}

void CProfilePictureDecoder::Start(const std::string& imageName, const CByteBuffer* bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->next = Shared::Job { ++m_shared->generation, imageName, BytesOf(bytes) };
        m_shared->done.reset();
    }
    m_shared->wake.notify_all();
    if (!m_thread.IsRunning()) {
        const std::shared_ptr<Shared> shared = m_shared;
        if (!m_thread.Start([shared] { return Run(shared); })) {
            LOG_ERROR(kCategory, "The profile picture thread cannot start: picture %s dropped", imageName.c_str());
            Cancel();
        }
    }
}

void CProfilePictureDecoder::Cancel()
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    ++m_shared->generation;
    m_shared->next.reset();
    m_shared->done.reset();
}

bool CProfilePictureDecoder::IsPending() const
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->next || m_shared->done || (m_shared->decoding != 0 && m_shared->decoding == m_shared->generation);
}

bool CProfilePictureDecoder::IsReady() const
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->done.has_value();
}

CProfilePictureDecoder::Result CProfilePictureDecoder::Finish(CLKPackage* package)
{
    std::optional<Shared::Done> done;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        done.swap(m_shared->done);
    }
    if (!done) {
        return Result::None;
    }
    if (!done->decoded || !package) {
        return Result::Refused;
    }
    package->AddDecodedImage(done->name, std::move(done->bitmap));
    return Result::Stored;
}

void CProfilePictureDecoder::SetBeforeDecodeHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_beforeDecode = std::move(hook);
}

int CProfilePictureDecoder::Run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock<std::mutex> lock(shared->lock);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || shared->next; });
        if (shared->stopping) {
            return 0;
        }
        Shared::Job job = std::move(*shared->next);
        shared->next.reset();
        shared->decoding = job.generation;
        lock.unlock();
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> hookLock(g_hookLock);
            hook = g_beforeDecode;
        }
        if (hook) {
            hook();
        }
        Shared::Done done;
        done.name = job.name;
        // A refused picture is logged here, under its name.
        done.decoded = CLKPackage::DecodeImageData(job.name, job.bytes, done.bitmap);
        lock.lock();
        shared->decoding = 0;
        if (job.generation == shared->generation) {
            shared->done = std::move(done);
        }
    }
}
