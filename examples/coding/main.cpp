// Reads a coding flag of the vehicle from the shared settings page, as any host does, through
// get_coding(). On the head unit the platform writes that page; on a PC the settings page writer
// stand-in (KovCodingPage) or its tool kov-codingpage does.
//
// Build it against an install (see examples/README.md) and run it without arguments. When the page
// of the current platform root (KOV_PLATFORM_ROOT, or the machine's own "/quisppage" without one)
// exists, the example only reads it: a page someone else wrote is left as it is. Where there is
// none, it makes a platform root of its own in a temporary folder, has the stand-in write a page
// there with the flag set to another value than its compiled-in default, reads the flag back, and
// removes that page and the folder again: it removes only what it made.

#include <codingpage/codingpage.h>
#include <coding/codingquery.h>
#include <coding/quispdefaults.h>
#include <coding/quisppagename.h>
#include <coding/quispresult.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The flag this example reads, by its name in coding/codingquery.h.
const uint32_t Flag = QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT;

// The page's POSIX name below the current platform root, as get_coding() resolves it; empty
// (said on stderr) when the root cannot be resolved.
std::string pageName()
{
    char name[QUISP_PAGE_NAME_MAX];
    if (QuispPageName_resolve(QUISP_PAGE_NAME, name, sizeof name) != QUISP_RESULT_OK) {
        const char* root = std::getenv("KOV_PLATFORM_ROOT");
        std::fprintf(stderr, "Failed: the platform root \"%s\" cannot be resolved to a folder\n", root ? root : "");
        return std::string();
    }
    return name;
}

bool pageExists(const std::string& name)
{
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Reads the flag as a host does; 0 when it is read (and, when `expected` is not negative, holds
// that value), else 1 with the reason on stderr.
int readFlag(const std::string& name, long expected)
{
    uint32_t value = 0;
    if (!get_coding(Flag, &value)) {
        std::fprintf(stderr, "Failed: get_coding(%u) answered nothing from the settings page \"%s\" (the coding log "
                     "says why)\n", unsigned(Flag), name.c_str());
        return 1;
    }
    std::printf("get_coding(%u) = %u\n", unsigned(Flag), unsigned(value));
    if (expected >= 0 && value != uint32_t(expected)) {
        std::fprintf(stderr, "Failed: get_coding(%u) answered %u, the page holds %ld\n", unsigned(Flag),
                     unsigned(value), expected);
        return 1;
    }
    return 0;
}

// Writes a page of our own under the current root (which is ours) and reads the flag back.
int writeAndRead(const std::string& name)
{
    uint32_t defaultValue = 0;
    if (jexQuispDefaults_getValue(flagToId(Flag), &defaultValue) != QUISP_RESULT_OK) {
        std::fprintf(stderr, "Failed: no compiled-in default for coding flag %u\n", unsigned(Flag));
        return 1;
    }
    // Any other value the flag's bits can hold.
    const uint32_t written = (defaultValue + 1) % (kovCodingPage_flagMaximum(Flag) + 1);
    // Every other block holds its compiled-in defaults; no vehicle identification number.
    const KovCodingPageFlag flags[] = {{Flag, written}};
    if (kovCodingPage_write(flags, 1, nullptr) != KOV_CODING_PAGE_OK) {
        std::fprintf(stderr, "Failed: cannot write the settings page \"%s\": %s\n", name.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("Settings page \"%s\" written: %s (flag %u) = %u, its default %u\n", name.c_str(),
                kovCodingPage_flagName(Flag), unsigned(Flag), unsigned(written), unsigned(defaultValue));
    return readFlag(name, long(written));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1) {
        std::fprintf(stderr, "Usage: %s (no arguments)\n", argv[0]);
        return 2;
    }
    const std::string existing = pageName();
    if (existing.empty())
        return 1;
    if (pageExists(existing)) {
        // Someone else's page: read it, change nothing.
        std::printf("Settings page \"%s\" exists: reading it as it is\n", existing.c_str());
        const int exitCode = readFlag(existing, -1);
        if (exitCode == 0)
            std::printf("Done.\n");
        return exitCode;
    }

    // No page: write one of our own, below a platform root of our own, so that nothing another
    // program makes or reads under the current root is touched. Only the page's names derive from
    // the folder; nothing is written into it.
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-example-coding-XXXXXX";
    if (!mkdtemp(&root[0]) || setenv("KOV_PLATFORM_ROOT", root.c_str(), 1) != 0) {
        std::fprintf(stderr, "Failed: cannot create a temporary platform root: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string own = pageName();
    const int exitCode = own.empty() ? 1 : writeAndRead(own);
    // The page, its access object and its semaphore of our root are ours alone.
    kovCodingPage_remove();
    rmdir(root.c_str());
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
