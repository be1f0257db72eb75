// KT_Command: the panel program.
#include <QApplication>

#include <cstdio>

#include "panel/ui/commandapp.h"

// Exits with 0 for the help text, which starts with "Usage:", and with 2 for any other
// command-line error; otherwise returns the result of run.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString error;
    const auto options = meridan::panel::ui::parseCommandLine(QApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return error.startsWith(QStringLiteral("Usage:")) ? 0 : 2;
    }
    meridan::panel::ui::CCommandApp commandApp(*options);
    return commandApp.run();
}
