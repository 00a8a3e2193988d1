// A program for the process layer's tests: it writes the descriptors it was started with to
// "<its name>-<pid>.fds" beside itself, then idles until it is killed, its folder is removed (the test is
// over) or two minutes have passed.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main()
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path folder = self.parent_path();
    std::string listed;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int listing = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && std::atoi(name.c_str()) != listing)
                listed += name + "\n";
        }
        closedir(dir);
    }
    // Written whole under a temporary name, so the test never reads half a list.
    const std::string fdsName = self.filename().string() + "-" + std::to_string(getpid()) + ".fds";
    std::ofstream(folder / (fdsName + ".tmp")) << listed;
    std::filesystem::rename(folder / (fdsName + ".tmp"), folder / fdsName);

    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end && std::filesystem::exists(folder))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
