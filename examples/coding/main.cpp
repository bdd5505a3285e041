// Reads a coding flag of the vehicle from the shared settings page. On the head unit the platform
// writes that page; on a PC the settings page writer stand-in (KovCodingPage) does: this example
// has it write a page with the flag set to another value than its compiled-in default, then reads
// the flag back through get_coding() as any host does.
//
// Build it against an install (see examples/README.md) and run it without arguments. The page's
// names follow KOV_PLATFORM_ROOT when that is set, else a temporary folder of its own, so the
// machine's own page ("/quisppage") is never touched; the example removes its page at the end.

#include <codingpage/codingpage.h>
#include <coding/codingquery.h>
#include <coding/quispdefaults.h>
#include <coding/quisppagename.h>
#include <coding/quispresult.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// The flag this example reads, by its name in coding/codingquery.h.
const uint32_t Flag = QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT;

int run()
{
    uint32_t defaultValue = 0;
    if (jexQuispDefaults_getValue(flagToId(Flag), &defaultValue) != QUISP_RESULT_OK) {
        std::printf("Failed: no compiled-in default for coding flag %u\n", unsigned(Flag));
        return 1;
    }
    // Any other value the flag's bits can hold.
    const uint32_t written = (defaultValue + 1) % (kovCodingPage_flagMaximum(Flag) + 1);

    // The page's POSIX name below the current platform root, as get_coding() resolves it.
    char pageName[QUISP_PAGE_NAME_MAX];
    if (QuispPageName_resolve(QUISP_PAGE_NAME, pageName, sizeof pageName) != QUISP_RESULT_OK) {
        std::printf("Failed: no settings page name\n");
        return 1;
    }
    // Every other block holds its compiled-in defaults; no vehicle identification number.
    const KovCodingPageFlag flags[] = {{Flag, written}};
    if (kovCodingPage_write(flags, 1, nullptr) != KOV_CODING_PAGE_OK) {
        std::printf("Failed: cannot write the settings page \"%s\"\n", pageName);
        return 1;
    }
    std::printf("Settings page \"%s\" written: %s (flag %u) = %u, its default %u\n", pageName,
                kovCodingPage_flagName(Flag), unsigned(Flag), unsigned(written), unsigned(defaultValue));

    uint32_t value = 0;
    if (!get_coding(Flag, &value)) {
        std::printf("Failed: get_coding(%u) answered nothing\n", unsigned(Flag));
        return 1;
    }
    std::printf("get_coding(%u) = %u\n", unsigned(Flag), unsigned(value));
    if (value != written) {
        std::printf("Failed: get_coding(%u) answered %u, the page holds %u\n", unsigned(Flag), unsigned(value),
                    unsigned(written));
        return 1;
    }
    return 0;
}

} // namespace

int main()
{
    // Never the machine's own page: without a platform root given, work below a temporary one.
    // Only the page's names derive from it; nothing is written into the folder.
    std::string temporaryRoot;
    const char* root = std::getenv("KOV_PLATFORM_ROOT");
    if (!root || !*root) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-example-coding-XXXXXX";
        if (!mkdtemp(&pattern[0]) || setenv("KOV_PLATFORM_ROOT", pattern.c_str(), 1) != 0) {
            std::printf("Failed: cannot create a temporary platform root\n");
            return 1;
        }
        temporaryRoot = pattern;
    }

    const int exitCode = run();
    kovCodingPage_remove();
    if (!temporaryRoot.empty())
        rmdir(temporaryRoot.c_str());
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
