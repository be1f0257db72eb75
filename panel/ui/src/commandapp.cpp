/*
 * Runs the panel application. parseCommandLine turns the arguments into options. CCommandApp then
 * sets up a single-instance guard, stop-request handling, the settings profile, the edit history,
 * the trace, sound and speech, and the main dialog, runs the dialog modally and tears everything
 * down. run calls InitInstance and then ExitInstance; the destructor calls ExitInstance only while
 * the window or the history is still held, so teardown happens once. Factories in AppServices,
 * when set, replace the default trace, link, sound player and speaker.
 */
#include "panel/ui/commandapp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include "messaging/report.h"
#include "panel/ui/announcements.h"
#include "panel/ui/messaging_link.h"
#include "panel/ui/news_downloads.h"
#include "panel/ui/panel_settings.h"
#include "panel/ui/terminal_link.h"
#include "platform/sound.h"
#include "platform/speech.h"
#include "platform/stop_requests.h"

namespace meridan::panel::ui {

// Returns nullopt with *error set on a parse failure, on --help (error then holds the help text,
// which main tells apart by its "Usage:" start), on more than one positional file, or on an empty
// --home. error must not be null.
std::optional<AppOptions> parseCommandLine(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Meridan Panel: the control panel of the trading engines"));
    parser.addHelpOption();
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("Folder whose experts/files/MR_Symbols.csv lists the terminals "
                       "(default: the program's folder)."),
        QStringLiteral("DIR"));
    parser.addOption(home);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("File the shell asks to open."),
                                 QStringLiteral("[file]"));
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return std::nullopt;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        *error = QStringLiteral("more than one file given");
        return std::nullopt;
    }
    AppOptions options;
    options.home = parser.value(home);
    // value() is empty both when --home is absent and when it is given an empty string; isSet
    // tells the two apart.
    if (parser.isSet(home) && options.home.isEmpty()) {
        *error = QStringLiteral("--home needs a folder");
        return std::nullopt;
    }
    // Only a single file becomes an Open request, which SingleInstance may forward to a copy that
    // is already running.
    if (!files.isEmpty())
        options.request = InstanceRequest{InstanceRequest::Kind::Open, files.front()};
    return options;
}

CCommandApp::CCommandApp(AppOptions options, AppServices services)
    : options_(std::move(options)), services_(std::move(services)) {}

CCommandApp::~CCommandApp() {
    // historyLoaded_ is cleared by ExitInstance, so a run that already tore down does not write
    // the history a second time.
    if (mainWindow_ || historyLoaded_)
        ExitInstance();
}

bool CCommandApp::InitInstance() {
    // 1. One copy per user: a later copy hands its request to the running one and ends.
    instance_ = std::make_unique<SingleInstance>(options_.instanceKey, options_.instanceDirectory);
    role_ = instance_->start(options_.request);
    if (role_ == SingleInstance::Role::Forwarded || role_ == SingleInstance::Role::ForwardFailed)
        return false;
    // Neither lock nor socket could be set up (Role::Failed): the panel runs all the same, it is then only
    // not found by a later copy.

    // Asked to stop by the system or by Ctrl+C: closed like the window, so the histories are saved.
    stopRequests_ = std::make_unique<StopRequests>();
    connect(stopRequests_.get(), &StopRequests::stopRequested, this, [this] { requestStop(); });

    // 2. The profile key of the settings.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kProfileCompany));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));

    // 3. The rule editor's find and replace histories.
    {
        QSettings settings;
        history_ = readEditHistory(settings);
        historyLoaded_ = true;
    }

    // 4. The main window, with the services it presents.
    const PanelSettings settings = readPanelSettings(QSettings());
    messaging::setTraceLimit(settings.traceMaxBytes);
    trace_ = services_.makeTrace ? services_.makeTrace()
                                 : std::make_unique<FileTrace>("KT_Command.trace", settings.traceMaxBytes);
    for (const QString& problem : settings.problems)
        trace_->trace("settings: " + problem.toStdString());
    sounds_ = services_.makeSoundPlayer ? services_.makeSoundPlayer()
                                        : std::make_unique<sound::ThreadedSoundPlayer>();
    speaker_ = services_.makeSpeaker ? services_.makeSpeaker() : std::make_unique<speech::EspeakSpeaker>();
    announcements_ = std::make_unique<PlatformAnnouncements>(*sounds_, *speaker_);

    MainDialogSetup setup;
    setup.home =
        (options_.home.isEmpty() ? QCoreApplication::applicationDirPath() : options_.home).toStdString();
    setup.trace = trace_.get();
    setup.link = services_.makeLink ? services_.makeLink()
                                    : std::make_unique<MessagingTerminalLink>(settings.listenAddress);
    setup.news = std::make_unique<NewsDownloads>(settings.news, *trace_);
    setup.announcements = announcements_.get();
    setup.messageBox = services_.messageBox;
    setup.windows = services_.windows;
    setup.silenceLimit = settings.silenceLimit;
    setup.rememberGeometry = true;
    mainWindow_ = std::make_unique<CMainDialog>(std::move(setup));
    // A request forwarded by a later copy only raises the window; its file is not opened here.
    connect(instance_.get(), &SingleInstance::requestReceived, mainWindow_.get(),
            [window = mainWindow_.get()](const InstanceRequest&) { window->bringToFront(); });
    mainWindow_->show();
    return true;
}

int CCommandApp::ExitInstance() {
    // The link is shut down before the window goes, announcements go before the speaker and player
    // they refer to, and the history is written before the trace and instance guard are released.
    // A second call finds the pointers empty and writes nothing.
    if (mainWindow_) {
        mainWindow_->shutdownLink();
        mainWindow_.reset();
    }
    announcements_.reset();
    speaker_.reset();
    sounds_.reset();
    if (historyLoaded_) {
        QSettings settings;
        writeEditHistory(settings, history_);
        historyLoaded_ = false;
    }
    trace_.reset();
    stopRequests_.reset();
    instance_.reset();
    return 0;
}

int CCommandApp::run() {
    if (!InitInstance())
        return 0;
    // A stop that arrived during InitInstance skips the modal loop altogether.
    if (!stopping_)
        mainWindow_->exec();
    return ExitInstance();
}

// Rejects every other visible top-level dialog first, so nested modal loops end, and then the main
// window, so exec returns and run goes on to ExitInstance.
void CCommandApp::requestStop() {
    stopping_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != mainWindow_.get() && dialog->isVisible())
            dialog->reject();
    }
    if (mainWindow_)
        mainWindow_->reject();
}

}  // namespace meridan::panel::ui
