// Language files and the form localizer:
//   - a language file of N keys (10,000 and 100,000 unless given) read
//     (the file object made) and written (every key through
//     WriteSectionValues, one write of the file), next to python3's
//     configparser reading the same file;
//   - a form of W buttons (1,000 unless given) localized from a file with a
//     caption and a hint for each (built-in texts kept first), saved back,
//     and returned to its built-in texts.
//
//   QT_QPA_PLATFORM=offscreen localization_bench [keys] [widgets]

#include "ui/LcFormLocal.h"
#include "ui/LcLocal.h"
#include "platform/sys/Files.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The file opens with a general section, followed by one fmBench section holding every key. Each
// caption contains a CR LF, so the reader and writer are measured on values that need encoding,
// not on plain one-line text.
std::string LanguageFile(int keys) {
    std::string text = "[General Settings]\nLanguageName=\"Bench\"\nBiDiMode=\"0\"\nFontCharSet=\"DEFAULT_CHARSET\"\n\n"
                       "[fmBench]\n";
    for (int i = 0; i < keys; ++i)
        text += "Button" + std::to_string(i) + ".Caption=" + EncodeLngValue("Caption " + std::to_string(i) + "\r\nline") +
                "\n";
    return text;
}

// Generates a file, times making the file object from it, times writing the same section through a
// language source, then has python3 parse the generated file. The key count is part of both file
// names, so runs of different sizes do not overwrite each other.
void Files(const std::string& folder, int keys) {
    const std::string path = folder + "/bench" + std::to_string(keys) + ".lng";
    WriteFileAtomic(path, LanguageFile(keys));
    auto start = Clock::now();
    TLcLanguageFile file(path);
    const double read = Seconds(start);
    // Counted after the clock has stopped, so fetching the section is not part of the read figure.
    const size_t count = file.ReadSectionValues("fmBench").size();

    // Written to a second path, which leaves the generated file unchanged for python3 to read
    // below.
    const std::string out = folder + "/written" + std::to_string(keys) + ".lng";
    TLcLanguageSource source;
    source.Languages().Add("Bench=" + out);
    source.SetActiveLanguage(0);
    source.SetSection("fmBench");
    // The lines are copied before the clock starts, so the write figure covers WriteSectionValues
    // alone.
    TStringList lines;
    for (const std::string& line : file.ReadSectionValues("fmBench"))
        lines.Add(line);
    start = Clock::now();
    source.WriteSectionValues(lines);
    const double write = Seconds(start);

    // The timer starts after the imports, leaving interpreter start-up out of the figure. Setting
    // optionxform to str keeps the case of the keys, which configparser would otherwise lower.
    const std::string script =
        "import configparser, sys, time\n"
        "t = time.perf_counter()\n"
        "p = configparser.RawConfigParser(); p.optionxform = str\n"
        "p.read(sys.argv[1], encoding='utf-8')\n"
        "print('%.4f %d' % (time.perf_counter() - t, len(p['fmBench'])))\n";
    std::string python = "n/a";
    // The dash makes python3 take the script from the here-document, so the path arrives as
    // sys.argv[1]. If nothing is printed, the result stays "n/a".
    if (FILE* pipe = ::popen(("/usr/bin/python3 - " + path + " <<'EOF'\n" + script + "EOF\n").c_str(), "r")) {
        char buffer[128] = {};
        if (std::fgets(buffer, sizeof buffer, pipe))
            python = std::string(buffer).substr(0, std::string(buffer).find('\n'));
        ::pclose(pipe);
    }
    std::printf("language file of %d keys: read %.4f s (%zu keys), written %.4f s; configparser read %s\n", keys,
                read, count, write, python.c_str());
}

// The object names of the form and its buttons match the section and key prefixes in the file:
// button 3 takes its texts from Button3.Caption and Button3.Hint under fmBench.
void Form(const std::string& folder, int widgets) {
    QWidget form;
    form.setObjectName("fmBench");
    for (int i = 0; i < widgets; ++i) {
        auto* b = new QPushButton("Button " + QString::number(i), &form);
        b->setObjectName("Button" + QString::number(i));
        b->setToolTip("Hint " + QString::number(i));
    }
    std::string text = "[fmBench]\n";
    for (int i = 0; i < widgets; ++i)
        text += "Button" + std::to_string(i) + ".Caption=\"Knopf " + std::to_string(i) + "\"\nButton" +
                std::to_string(i) + ".Hint=\"Hinweis " + std::to_string(i) + "\"\n";
    const std::string path = folder + "/form.lng";
    WriteFileAtomic(path, text);
    TLcLanguageSource source;
    source.Languages().Add("German=" + path);
    // Declared after the form and the source, so it is destroyed before either of them.
    TLcFormLocalizer localizer(&form);
    localizer.SetSource(&source);
    auto start = Clock::now();
    source.SetActiveLanguage(0);
    const double localize = Seconds(start);
    start = Clock::now();
    localizer.Save();
    const double save = Seconds(start);
    start = Clock::now();
    // Index -1 selects no language, which brings the built-in texts back.
    source.SetActiveLanguage(-1);
    const double restore = Seconds(start);
    std::printf("form of %d buttons: localized %.4f s, saved %.4f s, built-in texts back %.4f s\n", widgets,
                localize, save, restore);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // A missing, zero or non-numeric argument gives 0, which selects the two default sizes below.
    const int keys = argc > 1 ? std::atoi(argv[1]) : 0;
    const int widgets = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (keys > 0) {
        Files(dir.path().toStdString(), keys);
    } else {
        for (int n : {10000, 100000})
            Files(dir.path().toStdString(), n);
    }
    Form(dir.path().toStdString(), widgets);
    return 0;
}
