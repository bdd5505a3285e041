/* kov-codingpage: writes or removes the settings page that the coding library reads, for the
 * platform root named by KOV_PLATFORM_ROOT (the machine's own page when it is unset). */
#include "codingpage/codingpage.h"

#include "coding/codingquery.h"

#include <ctype.h>
#include <errno.h>
#include <getopt.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Exit status for a command line that cannot be used, kept apart from 1, which main() returns when
   the page itself could not be removed, opened or published. */
#define EXIT_USAGE 2

static void usage(FILE* out)
{
    uint32_t i;
    fprintf(out,
            "Usage: kov-codingpage [--defaults] [--flag NAME=VALUE]... [--vin VIN]\n"
            "       kov-codingpage --remove\n"
            "\n"
            "Writes the settings page that get_coding() and get_long_vin() read: every coding block\n"
            "with its compiled-in defaults, the flags given set, and the vehicle identification\n"
            "number when given. The page belongs to the platform root KOV_PLATFORM_ROOT, or to the\n"
            "machine when that is unset. --remove removes the page instead.\n"
            "\n"
            "  --defaults          write the compiled-in defaults (also what --flag and --vin start from)\n"
            "  --flag NAME=VALUE   set a coding flag; VALUE is decimal or 0x hexadecimal\n"
            "  --vin VIN           store a vehicle identification number: 17 digits and capital\n"
            "                      letters but I, O and Q\n"
            "  --remove            remove the page, its access object and its semaphore\n"
            "  --help              show this text\n"
            "\n"
            "Flags (index, name, values):\n");
    /* Names and limits come from the library's own lookups, so the help text follows the flag
       catalogue without a second list to maintain. */
    for (i = 0; i < QUISP_CODING_FLAG_COUNT; ++i)
        fprintf(out, "  %u %-28s 0 to %u\n", (unsigned)i, kovCodingPage_flagName(i),
                (unsigned)kovCodingPage_flagMaximum(i));
    fprintf(out, "\nExit status: 0 done, 1 the page could not be written or removed, 2 bad arguments\n"
                 "(nothing written).\n");
}

/* Says what is wrong with the command line; the exit status for it. */
static int fail(const char* format, ...) __attribute__((__format__(__printf__, 1, 2)));
/* Returns the status as well as printing, so that callers can write "return fail(...)". The
   closing line promises that nothing was written, so call it only before the page has been opened
   or removed. */
static int fail(const char* format, ...)
{
    va_list args;
    fputs("kov-codingpage: ", stderr);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputs("\nkov-codingpage: nothing written; see kov-codingpage --help\n", stderr);
    return EXIT_USAGE;
}

/* A flag value: decimal digits, or "0x" and hexadecimal digits; no sign, no blanks. 0 when it is
 * not one. */
static int parseValue(const char* text, uint32_t* value)
{
    /* The prefix is cut off here and the base passed explicitly, so a leading zero does not mean
       octal: "010" gives 10, "0x10" gives 16. */
    const int hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    char* end = 0;
    unsigned long long v;
    /* strtoull() itself would skip blanks and accept a sign, turning "-1" into a huge number.
       Requiring a digit first rules that out, and also refuses an empty value and a bare "0x". */
    if (!(hex ? isxdigit((unsigned char)digits[0]) : isdigit((unsigned char)digits[0])))
        return 0;
    /* strtoull() reports overflow only through errno and never resets it, so an older error would
       otherwise be taken for one of this call. */
    errno = 0;
    v = strtoull(digits, &end, hex ? 16 : 10);
    /* Trailing text such as "3x" leaves end short of the terminator. The range check comes before
       the cast, which would turn 4294967296 into 0. */
    if (errno || *end || v > 0xFFFFFFFFull)
        return 0;
    *value = (uint32_t)v;
    return 1;
}

/* Splits at the first '=' and returns 0, or the exit status after the message has been printed. On
   failure the entry may be half filled, so the caller must not count it. */
static int parseFlag(const char* argument, KovCodingPageFlag* flag)
{
    char name[64];
    const char* equals = strchr(argument, '=');
    size_t length = equals ? (size_t)(equals - argument) : 0;
    int index;
    /* The name needs room for its terminator, so 63 characters are the most that fit. For
       "TUNER_REGION=2" the length is 12; "=2" has length 0 and is refused. */
    if (!equals || length == 0 || length >= sizeof name)
        return fail("--flag needs NAME=VALUE, got '%s'", argument);
    memcpy(name, argument, length);
    name[length] = '\0';
    index = kovCodingPage_flagIndex(name);
    if (index < 0)
        return fail("unknown flag name '%s' (the names are listed by --help)", name);
    flag->index = (uint32_t)index;
    /* parseValue() must run first, because it sets the value only on success. For a flag with
       maximum 3, "4" parses but is refused here, so compose gets values within range. */
    if (!parseValue(equals + 1, &flag->value) || flag->value > kovCodingPage_flagMaximum(flag->index))
        return fail("flag %s takes 0 to %u, got '%s'", name, (unsigned)kovCodingPage_flagMaximum(flag->index),
                    equals + 1);
    return 0;
}

int main(int argc, char** argv)
{
    static const struct option options[] = {
        {"defaults", no_argument, 0, 'd'}, {"flag", required_argument, 0, 'f'}, {"vin", required_argument, 0, 'v'},
        {"remove", no_argument, 0, 'r'},   {"help", no_argument, 0, 'h'},       {0, 0, 0, 0},
    };
    KovCodingPageFlag flags[64];
    uint32_t count = 0;
    const char* vin = 0;
    int defaults = 0;
    int remove = 0;
    int option;
    int result;
    /* Silences getopt's own messages; the cases below report through fail() instead. */
    opterr = 0;
    for (;;) {
        /* The argument getopt works on: without reordering ("+"), it is the one at optind, which
         * stays there while getopt walks through a group of short options. */
        const int current = optind < argc ? optind : argc - 1;
        /* The ':' after "+" makes a missing argument come back as ':' rather than '?', which gives
           it a message of its own. */
        option = getopt_long(argc, argv, "+:", options, 0);
        if (option == -1)
            break;
        switch (option) {
        case 'd':
            defaults = 1;
            break;
        case 'f':
            /* Checked before parsing, since parseFlag() writes straight into the next slot. A flag
               given twice takes two slots, and the later one wins when the page is composed. */
            if (count == sizeof flags / sizeof flags[0])
                return fail("too many --flag options");
            if (parseFlag(optarg, &flags[count]) != 0)
                return EXIT_USAGE;
            ++count;
            break;
        case 'v':
            if (!kovCodingPage_isVin(optarg))
                return fail("--vin needs 17 characters, got '%s': a vehicle identification number is 17 of "
                            "the digits and capital letters but I, O and Q",
                            optarg);
            /* Points into argv, so it stays valid until the page is composed. A repeated --vin
               replaces the earlier one. */
            vin = optarg;
            break;
        case 'r':
            remove = 1;
            break;
        case 'h':
            usage(stdout);
            return 0;
        case ':':
            /* getopt has already stepped past the option that lacks its argument, so the option is
               the element before optind. */
            return fail("%s needs an argument", argv[optind - 1]);
        default:
            /* Within a group such as "-xy" optind has not yet moved past the argument that holds
             * the letter: the option is reported by the letter, and a long one as it was given. */
            if (strncmp(argv[current], "--", 2) != 0)
                return fail("unknown option '-%c'", optopt);
            /* For "--defaults=1" getopt sets optopt to the option's value, and the text before '='
               is printed. For an unknown long option optopt is 0, so "--bogus=1" falls through to
               the message below. */
            if (optopt && strchr(argv[current], '='))
                return fail("%.*s takes no argument", (int)(strchr(argv[current], '=') - argv[current]),
                            argv[current]);
            return fail("unknown option '%s'", argv[current]);
        }
    }
    if (optind < argc)
        return fail("unexpected argument '%s'", argv[optind]);
    if (remove && (defaults || count || vin))
        return fail("--remove takes no other option");
    if (!remove && !defaults && !count && !vin)
        return fail("nothing to do: give --defaults, --flag or --vin, or --remove");

    if (remove) {
        result = kovCodingPage_remove();
        if (result != KOV_CODING_PAGE_OK) {
            fprintf(stderr, "kov-codingpage: cannot remove the settings page: %s\n", strerror(errno));
            return 1;
        }
        printf("Settings page removed.\n");
        return 0;
    }
    {
        KovCodingPageWriter* writer;
        uint8_t page[KOV_CODING_PAGE_SIZE];
        /* Composed in memory before the writer is opened, because opening creates a page that does
           not exist yet. A failure here therefore leaves the platform root's names untouched. */
        result = kovCodingPage_compose(flags, count, vin, page);
        if (result != KOV_CODING_PAGE_OK)
            return fail("the page cannot be composed");
        writer = kovCodingPageWriter_open();
        if (!writer) {
            fprintf(stderr, "kov-codingpage: cannot open the settings page: %s\n", strerror(errno));
            return 1;
        }
        /* Counting the change is what makes readers take the new page in. */
        result = kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE);
        if (result != KOV_CODING_PAGE_OK) {
            /* The message is printed before the writer is closed, since closing could change
               errno. */
            fprintf(stderr, "kov-codingpage: cannot write the settings page: %s\n", strerror(errno));
            kovCodingPageWriter_close(writer);
            return 1;
        }
        /* The name is asked of the writer, so this has to come before the close that frees it. */
        printf("Settings page %s written.\n", kovCodingPageWriter_pageName(writer));
        kovCodingPageWriter_close(writer);
    }
    return 0;
}
