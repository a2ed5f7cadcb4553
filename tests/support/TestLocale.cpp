// Linked into the test programs that ctest runs once more under another
// locale (tw_add_locale_tests): when TW_TEST_LOCALE names one, the program
// takes the locale of its environment at start, before any test, as a
// process does once a toolkit has set it (Qt's QApplication does). Numbers,
// dates and names of the C library then follow it, so a conversion that
// reads the process locale shows here. A locale the system lacks skips the
// run (scripts/setup.sh makes the ones CI uses).

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kTookTheLocale = [] {
    const char* wanted = std::getenv("TW_TEST_LOCALE");
    if (!wanted) return false;
    if (!std::setlocale(LC_ALL, "")) {
        std::fprintf(stderr, "The locale %s is not installed here (scripts/setup.sh makes it): skipped.\n", wanted);
        std::_Exit(77);
    }
    return true;
}();

}  // namespace
