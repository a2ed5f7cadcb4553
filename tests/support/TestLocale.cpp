// Linked into the test programs that ctest runs once more under another
// locale (tw_add_locale_tests): when TW_TEST_LOCALE names one, the program
// takes the locale of its environment at start, before any test, as a
// process does once a toolkit has set it (Qt's QApplication does). Numbers,
// dates and names of the C library then follow it, so a conversion that
// reads the process locale shows here. A locale the system lacks skips the
// run (scripts/setup.sh makes the ones CI uses), except in the CI build
// (TW_LOCALES_REQUIRED), where it fails: ctest counts a skip as a pass, and
// a run that never happened would pass unseen.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[maybe_unused]] const bool kTookTheLocale = [] {
    const char* wanted = std::getenv("TW_TEST_LOCALE");
    if (!wanted) return false;
    if (!std::setlocale(LC_ALL, "")) {
        const char* required = std::getenv("TW_LOCALES_REQUIRED");
        if (required && *required && std::strcmp(required, "0") != 0) {
            std::fprintf(stderr, "The locale %s is not installed here (scripts/setup.sh makes it): failed.\n", wanted);
            std::_Exit(1);
        }
        std::fprintf(stderr, "The locale %s is not installed here (scripts/setup.sh makes it): skipped.\n", wanted);
        std::_Exit(77);
    }
    return true;
}();

}  // namespace
