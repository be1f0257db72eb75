/*
 * Rule page with a tree of letters A to R under a bold "Rules" root, a Scintilla source editor, a
 * build-output box and Compile and Distribute buttons. Selecting a letter first saves the shown
 * rule, or asks whether to drop its changes. It then opens that letter's file from the terminal
 * folder through RuleFile, and the editor stays read-only when nothing opened. Compile checks a
 * plan, saves the edit, ends any running build, writes signal names and starts the command through
 * CCommandRedir, which fills the output box. Host callbacks left empty fall back to QSettings, a
 * system process control and message boxes.
 */
#include "rules/ui/ruledialog.h"

#include <QFont>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "controls/controlid.h"
#include "rules/build.h"
#include "rules/distribute.h"
#include "rules/signal_names.h"
#include "rules/ui/commandredir.h"
#include "rules/ui/ids.h"
#include "rules/ui/scintillawnd.h"

namespace meridan::rules {

namespace {

// The buttons keep this size and their left edges; layoutControls only moves them up or down.
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kCompileLeft = 250;
constexpr int kDistributeLeft = 340;
constexpr auto kWaitTime = std::chrono::milliseconds(100);

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Distribute's questions and status texts, through the page.
class PageDialogs final : public DistributeDialogs {
  public:
    PageDialogs(std::function<bool(const QString&)> ask, std::function<void(const QString&)> status)
        : ask_(std::move(ask)), status_(std::move(status)) {}
    bool ask(const std::string& question) override { return ask_(QString::fromStdString(question)); }
    void status(const std::string& text) override { status_(QString::fromStdString(text)); }

  private:
    std::function<bool(const QString&)> ask_;
    std::function<void(const QString&)> status_;
};

// Reads the application's QSettings and returns the fallback when the key is absent. For example,
// with no "Rules/WineCommand" key the result is "wine".
std::string setting(const char* key, std::string_view fallback) {
    const QSettings settings;
    return settings.value(key, QString::fromUtf8(fallback.data(), static_cast<qsizetype>(fallback.size())))
        .toString()
        .toStdString();
}

}  // namespace

CRuleDialog::CRuleDialog(RulePageHost host, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), capture_(std::make_unique<CCommandRedir>()) {
    controls::setControlId(this, ids::kRulePage);
    // Defaults are filled in only where the host left a callback empty, so a host can supply its
    // own commands or process control.
    if (!host_.makeCommand)
        host_.makeCommand = [] { return setting("Rules/MakeCommand", kDefaultMakeCommand); };
    if (!host_.wineCommand)
        host_.wineCommand = [] { return setting("Rules/WineCommand", "wine"); };
    if (!host_.processes)
        host_.processes = std::make_shared<process::SystemProcessControl>();
    // Order matters: fillTree needs the tree built here, and layoutControls reads the size set by
    // resize.
    buildControls();
    fillTree();
    resize(860, 560);
    layoutControls();
}

CRuleDialog::~CRuleDialog() = default;

void CRuleDialog::buildControls() {
    tree_ = new QTreeWidget(this);
    controls::setControlId(tree_, ids::kRuleTree);
    tree_->setAccessibleName(QStringLiteral("Rules"));
    tree_->header()->hide();
    tree_->setRootIsDecorated(true);
    tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CRuleDialog::onSelectionChanged);

    editor_ = new CScintillaWnd(this);
    controls::setControlId(editor_, ids::kEditor);
    editor_->setAccessibleName(QStringLiteral("Rule source"));
    editor_->SetupEditor();
    editor_->SetLexer(CScintillaWnd::kCppLexer);
    editor_->SetKeywords(host_.keywords);
    // Until a rule is loaded there is no file to save what is typed into.
    editor_->setReadOnly(true);
    connect(editor_, &CScintillaWnd::saveRequested, this, [this] { SaveCurrentRule(); });

    output_ = new QPlainTextEdit(this);
    controls::setControlId(output_, ids::kOutputBox);
    output_->setAccessibleName(QStringLiteral("Build output"));
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    capture_->SetOutputBox(output_);
    capture_->SetWaitTime(kWaitTime);

    compile_ = new QPushButton(QStringLiteral("Compile"), this);
    controls::setControlId(compile_, ids::kCompile);
    compile_->setGeometry(kCompileLeft, 0, kButtonWidth, kButtonHeight);
    connect(compile_, &QPushButton::clicked, this, &CRuleDialog::Compile);

    distribute_ = new QPushButton(QStringLiteral("Distribute"), this);
    controls::setControlId(distribute_, ids::kDistribute);
    distribute_->setGeometry(kDistributeLeft, 0, kButtonWidth, kButtonHeight);
    connect(distribute_, &QPushButton::clicked, this, &CRuleDialog::Distribute);

    quit_ = new QPushButton(QStringLiteral("Quit"), this);
    controls::setControlId(quit_, ids::kQuit);
    // The hidden button still forwards a click as quitRequested, which the standalone window turns
    // into close.
    quit_->hide();
    connect(quit_, &QPushButton::clicked, this, &CRuleDialog::quitRequested);
}

void CRuleDialog::fillTree() {
    auto* root = new QTreeWidgetItem(tree_, QStringList{QStringLiteral("Rules")});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    // Eighteen child items, one per letter from A to R. Each item's text is the name that loadItem
    // passes to RuleFile.
    for (char letter = 'A'; letter <= 'R'; ++letter)
        new QTreeWidgetItem(root, QStringList{QString(QChar(letter))});
    root->setExpanded(true);
}

void CRuleDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

// Positions are derived from the page size. At the initial 860x560 the tree is 235x515 at (5,5),
// the editor is 600x430 at (250,10), the output box is 600x60 at y 450, and the 25-pixel-high
// buttons sit at y 525.
void CRuleDialog::layoutControls() {
    const int w = width();
    const int h = height();
    tree_->setGeometry(5, 5, 235, h - 45);
    editor_->setGeometry(250, 10, w - 260, h - 130);
    output_->setGeometry(250, h - 110, w - 260, 60);
    for (QPushButton* button : {compile_, distribute_})
        button->move(button->x(), h - 10 - button->height());
}

// An empty result means no callback was set or the terminal has not reported its folder. The
// status explains this, and every caller stops on an empty path.
std::filesystem::path CRuleDialog::terminal() {
    const std::string path = host_.terminalPath ? host_.terminalPath() : std::string();
    if (path.empty())
        showStatus(QStringLiteral("The terminal has not reported its folder yet"));
    return path;
}

void CRuleDialog::showStatus(const QString& text) {
    if (host_.status)
        host_.status(text);
    Q_EMIT statusShown(text);
}

// The host's ask takes precedence. Otherwise an Ok/Cancel box returns true only for Ok, so closing
// the box counts as Cancel.
bool CRuleDialog::ask(const QString& question) {
    if (host_.ask)
        return host_.ask(question);
    return QMessageBox::question(this, QStringLiteral("Meridan Designer"), question,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CRuleDialog::showError(const QString& text) {
    if (host_.error)
        host_.error(text);
    else
        QMessageBox::critical(this, QStringLiteral("MR_Command Error"), text);
}

// Comparing with shownItem_ skips re-selecting the shown rule. It also skips the selection echo
// caused by restoring it, which the blocker suppresses as well so that restoring does not re-enter
// this handler.
void CRuleDialog::onSelectionChanged() {
    const auto selected = tree_->selectedItems();
    if (selected.isEmpty() || selected.front() == shownItem_)
        return;
    if (!saveBeforeLeaving()) {
        // The trader stays with the rule that could not be saved.
        const QSignalBlocker blocker(tree_);
        tree_->setCurrentItem(shownItem_);
        return;
    }
    shownItem_ = selected.front();
    loadItem(shownItem_->text(0));
}

// Without a folder, file_ is reset, so a later save finds no file instead of writing the previous
// rule. A failed open leaves the editor read-only and reports the path tried, if any.
void CRuleDialog::loadItem(const QString& text) {
    const auto folder = terminal();
    std::optional<std::string> rule;
    if (!folder.empty())
        rule = file_.open(folder, text.toStdString());
    else
        file_ = RuleFile();
    editor_->setReadOnly(!rule);
    if (rule) {
        editor_->SetLexer(lexerForPath(file_.current().string()));
        editor_->LoadText(*rule);
    } else if (!file_.lastTried().empty()) {
        showStatus(QStringLiteral("Can't open ") + fromPath(file_.lastTried()));
    }
}

// NoFile counts as success, so having no open rule never blocks leaving or compiling. Only Failed
// reports an error and returns false, and only Saved sets the editor's save point.
bool CRuleDialog::SaveCurrentRule() {
    switch (file_.save(editor_->Text())) {
        case RuleFile::SaveResult::NoFile:
            return true;
        case RuleFile::SaveResult::Saved:
            editor_->MarkSaved();
            return true;
        case RuleFile::SaveResult::Failed:
            break;
    }
    showError(QStringLiteral("Can't save ") + fromPath(file_.current()));
    return false;
}

// Returns true when there is no file, nothing changed, or the save worked. Otherwise the trader
// decides, and true then means the unsaved changes are dropped.
bool CRuleDialog::saveBeforeLeaving() {
    if (file_.current().empty() || !editor_->IsModified() || SaveCurrentRule())
        return true;
    return ask(QStringLiteral("Can't save ") + fromPath(file_.current()) +
               QStringLiteral(". Leave the rule anyway and lose its changes?"));
}

bool CRuleDialog::CanLeave() {
    return saveBeforeLeaving();
}

// The root's own text matches too, so looking up "Rules" returns the root item, not a letter.
QTreeWidgetItem* CRuleDialog::RuleItem(const QString& text) const {
    // Depth-first, first match: the root comes before its letters.
    return tree_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
}

// The result tells whether the page really switched. If saving fails and the trader keeps the
// rule, shownItem_ stays as it was and the result is false. Asking for the rule already shown
// returns true.
bool CRuleDialog::OpenRule(const QString& letter) {
    QTreeWidgetItem* item = RuleItem(letter);
    if (item == nullptr)
        return false;
    tree_->setCurrentItem(item);
    return shownItem_ == item;
}

// Returns true whenever the letter exists, even if the switch was refused. Focus moves to the tree
// before the selection changes.
bool CRuleDialog::openRule(std::string_view letter) {
    const QString text = QString::fromUtf8(letter.data(), static_cast<qsizetype>(letter.size()));
    if (RuleItem(text) == nullptr)
        return false;
    tree_->setFocus();
    OpenRule(text);
    return true;
}

bool CRuleDialog::BuildRunning() const {
    return capture_->IsRunning();
}

// Stops before any output when the folder is unknown. When the plan cannot start, missing input
// folders and bad commands are written to the output box, while a result-file problem shows an
// error box.
void CRuleDialog::Compile() {
    const auto folder = terminal();
    if (folder.empty())
        return;
    const CompileStart start = prepareCompile(folder, host_.makeCommand());
    switch (start.stop) {
        case CompileStart::Stop::None:
            break;
        case CompileStart::Stop::NoInputFolder:
        case CompileStart::Stop::BadCommand:
            output_->clear();
            capture_->Append(QString::fromStdString(start.message) + QStringLiteral("\n"));
            return;
        case CompileStart::Stop::ResultFile:
            showError(QString::fromStdString(start.message));
            return;
    }
    // A build of the file as it was before the trader's edit would mislead.
    if (!SaveCurrentRule())
        return;
    // An earlier build still running is ours: its whole process group ends before the next one starts.
    capture_->EndChild();
    output_->clear();
    if (!start.plan.note.empty())
        capture_->Append(QString::fromStdString(start.plan.note) + QStringLiteral("\n"));
    for (const auto& problem : writeSignalNames(folder, start.plan.input))
        capture_->Append(QString::fromStdString(problem) + QStringLiteral("\n"));
    // The command is captured by value because start goes out of scope before the build ends. The
    // handler appends the end line after the child's output.
    capture_->SetExitHandler([this, command = start.plan.command](const ChildExit& exit) {
        capture_->Append(QString::fromStdString(buildEndLine(command, exit)) + QStringLiteral("\n"));
    });
    capture_->Start(start.plan.command, start.plan.input);
}

// Refused while a build runs. PageDialogs routes Distribute's questions and status texts back
// through this page's ask and showStatus, and it lives only for the synchronous distribute call.
void CRuleDialog::Distribute() {
    if (BuildRunning()) {
        showStatus(QStringLiteral("A build is running: Distribute once it has ended"));
        return;
    }
    const auto folder = terminal();
    if (folder.empty())
        return;
    PageDialogs dialogs([this](const QString& question) { return ask(question); },
                        [this](const QString& text) { showStatus(text); });
    DistributeOptions options;
    options.wineCommand = host_.wineCommand();
    distribute(folder, *host_.processes, dialogs, options);
}

}  // namespace meridan::rules
