// Opens the designer's windows for a terminal with engines, catalogs and a running session, as a trader
// sees them, and saves a picture of each: the screen's own rendering, on whatever X server DISPLAY names.
//   designer_screens OUT_DIR
// Writes OUT_DIR/designer.png (an engine selected), designer_filters.png, engines_list.png and
// session_values.png; the terminal's files lie in OUT_DIR/terminal.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTabWidget>
#include <QTreeWidget>

#include "designer/engine_record.h"
#include "designer/engines_file.h"
#include "designer/signal_filters.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/enginedialog.h"
#include "designer/ui/enginesdialog.h"
#include "designer/ui/sessiondialog.h"
#include "panel/panel_model.h"
#include "panel/trace.h"

using namespace meridan;

namespace {

// Gives the terminal folder catalogs of two objects and two signals, each object linked to one
// signal. It also gives it three engines saved to the engines file and three filter cells saved to
// the signal filters file.
void fillTerminal(panel::TerminalInfo& info, const QString& folder) {
    info.terminalPath = folder.toStdString();
    info.catalogs.replaceObjects({{1, "MA", "Moving average"}, {2, "RSI", "Relative strength"}});
    info.catalogs.replaceSignals({{0, "CROSS_UP", "crosses up"}, {1, "OVERBOUGHT", "is overbought"}});
    info.catalogs.linkObjectSignals("header\n1,x,1,0\n2,x,0,1\n");
    for (const auto& [rule, operation] : {std::pair{"A", "BUY"}, {"A", "SELL"}, {"B", "BUYSELL"}})
        info.engines.push_back(designer::EngineRecord::newEngine(rule, operation));
    // Creates experts/files, with any missing parent folders, before either file is saved.
    QDir().mkpath(folder + QStringLiteral("/experts/files"));
    designer::saveEnginesFile(designer::terminalFilePath(info.terminalPath, designer::kEnginesFileName),
                              info.engines);
    // Each add marks one period of an object-signal pair; the grid's rows are then written out.
    designer::FilterGrid filters;
    filters.add("MA", "CROSS_UP", "H1");
    filters.add("MA", "CROSS_UP", "D1");
    filters.add("RSI", "OVERBOUGHT", "M15");
    designer::saveSignalFiltersFile(
        designer::terminalFilePath(info.terminalPath, designer::kSignalFiltersFileName), filters.rows());
}

// Fills a session record slot by slot with texts; slots absent from the list stay unset.
std::shared_ptr<panel::SessionRecord> runningSession() {
    auto session = std::make_shared<panel::SessionRecord>();
    const std::vector<std::pair<int, const char*>> slots = {
        {5, "0"},       {6, "1"},    {7, "1"},     {8, "-1"}, {9, "1"},       {10, "1"},     {11, "1"},
        {12, "0.1"},    {13, "3.2"}, {14, "6"},    {15, "0"}, {16, "0"},      {17, "8"},     {18, "1"},
        {19, "10"},     {20, "-1"},  {21, "0"},    {22, "0"}, {23, "2"},      {24, "-1"},    {25, "09:30"},
        {26, "1"},      {27, "0"},   {28, "0"},    {29, "0"}, {30, "40"},     {31, "0"},     {32, "80"},
        {33, "0"},      {34, "0"},   {35, "0"},    {36, "0"}, {37, "0"},      {38, "0"},     {39, "0"},
        {40, "0"},      {41, "0"},   {42, "0"},    {43, "0"}, {44, "0"},      {45, "0"},     {46, "0"},
        {49, "0"},      {50, "12"},  {53, "0.30"}, {54, "-"}, {55, "3"},      {56, "-"},     {58, "-"},
        {59, "-14.20"}, {60, "2"},   {62, "-"},    {63, "-"}, {65, "-14.20"}, {66, "25.80"},
    };
    for (const auto& [slot, text] : slots)
        session->setSlot(slot, text);
    return session;
}

// Fails when the grab gives an empty pixmap or the file cannot be written; main turns false into a
// nonzero exit status.
bool save(QWidget* window, const QString& path) {
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    if (picture.isNull() || !picture.save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 if any picture failed, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // The table has one terminal, and every window is opened on its page, page 0.
    const std::vector<panel::TerminalEntry> table{{"EURUSD Live", 5001}};
    panel::MemoryTrace trace;
    panel::PanelModel model(table, trace);
    fillTerminal(model.page(0).info, out.filePath(QStringLiteral("terminal")));

    // One window at a time, so that each picture shows that window alone.
    struct Screen {
        QString file;
        std::function<QWidget*()> open;
    };
    const std::vector<Screen> screens = {
        {QStringLiteral("designer.png"),
         [&] {
             auto* window = new designer::ui::CDesignDialog(model, 0);
             QTreeWidget* tree = window->engineEditor()->tree();
             // Needs a first top-level item with at least one child, or child(0) is taken on a
             // null item.
             tree->setCurrentItem(tree->topLevelItem(0)->child(0));
             return window;
         }},
        {QStringLiteral("designer_filters.png"),
         [&] {
             auto* window = new designer::ui::CDesignDialog(model, 0);
             // Shows the third tab for the filters picture.
             window->tabs()->setCurrentIndex(2);
             return window;
         }},
        {QStringLiteral("engines_list.png"),
         [&]() -> QWidget* {
             // The engines list dialog is given the engines file that fillTerminal saved.
             return new designer::ui::CEnginesDialog(
                 model,
                 designer::terminalFilePath(model.page(0).info.terminalPath, designer::kEnginesFileName),
                 [] { return nullptr; });
         }},
        {QStringLiteral("session_values.png"),
         [&]() -> QWidget* {
             // Only bit 12 is cleared, so only Initial Lot shows as overridden; the values call
             // follows, since the dialog needs both before it counts as answered.
             auto* values = new designer::ui::CSessionDialog(model, 0, runningSession());
             const std::uint64_t mask = ((std::uint64_t{1} << 45) - 32) & ~(std::uint64_t{1} << 12);
             values->ApplyOverrideFlags(static_cast<std::uint32_t>(mask),
                                        static_cast<std::uint32_t>(mask >> 32));
             const std::vector<std::string> named{"12"};
             values->ApplySessionValues(named);
             return values;
         }},
    };
    int status = 0;
    for (const Screen& screen : screens) {
        // unique_ptr owns each window and deletes it at the end of the pass.
        std::unique_ptr<QWidget> window(screen.open());
        // With delete-on-close off, closing never deletes the window, so the unique_ptr's delete
        // is the only one.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->move(10, 10);
        window->show();
        // The one-second local loop lets the window appear and paint before it is grabbed.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        // A failed picture sets the status to 1, but the remaining windows are still captured.
        status |= save(window.get(), out.filePath(screen.file)) ? 0 : 1;
    }
    return status;
}
