/*
 * PanelModel keeps one page per terminal from the table it is built with, tracks which page is
 * selected, and routes connection events and panel clicks to views that may be absent; it checks
 * every view for null before use. Connections are matched to pages by listener port when they
 * open, and by connection handle when they close or when a sent command is journaled. Commands go
 * out through sendToSelected and sendOn, which need link_ to be set. Choosing a tab whose terminal
 * is connected asks that terminal for its properties and reloads its four files from its terminal
 * path. File failures go to the panel view, or to the trace when there is no view.
 */
#include "panel/panel_model.h"

#include <ctime>

#include "designer/catalogs.h"
#include "designer/engines_file.h"
#include "designer/text_util.h"

namespace meridan::panel {

// Entries past kMaxTerminals are dropped. pageViews_ gets the same length as pages_ so that
// setStatus can index both with one page index. selected_ is set only when there is at least one
// page, so selection-based methods have no page to act on for an empty table.
PanelModel::PanelModel(std::span<const TerminalEntry> table, TraceSink& trace) : trace_(trace) {
    const std::size_t count = std::min(table.size(), kMaxTerminals);
    pages_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        pages_.emplace_back(table[i]);
    pageViews_.assign(count, nullptr);
    if (count > 0)
        selected_ = 0;
}

// Formats the time as the local date and time ("%x %X"). It falls back to the plain number when
// the seconds do not survive the round trip through time_t, when localtime_r fails, or when
// strftime writes nothing, for example because the result would not fit in 64 bytes.
std::string PanelModel::defaultDateFormatter(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[64];
    if (static_cast<std::int64_t>(time) == seconds && localtime_r(&time, &local) != nullptr &&
        std::strftime(text, sizeof text, "%x %X", &local) > 0) {
        return text;
    }
    return std::to_string(seconds);  // beyond what the calendar functions take: keep the number
}

// An index out of range is ignored. The selection changes before the view is told, so the view and
// the model agree.
void PanelModel::SelectPage(std::size_t index) {
    if (index >= pages_.size())
        return;
    selected_ = index;
    if (panelView_ != nullptr)
        panelView_->showPage(index);
}

// SelectPage must run first, because the properties request and the file loads below both act on
// the selected page. The order panel is refreshed from the stored info and the last prices whether
// or not the terminal is connected.
void PanelModel::TabChanged(std::size_t index) {
    if (index >= pages_.size())
        return;
    SelectPage(index);
    const TerminalPage& page = pages_[index];
    if (page.info.connection) {
        sendToSelected(propertiesRequestCommand());
        loadTerminalFiles();
    } else if (autoPanel_ != nullptr) {
        // No engines load follows: the panel shows this terminal's engines as last loaded, not the previous
        // terminal's.
        autoPanel_->showEngines(page.info.engines);
    }
    if (orderPanel_ != nullptr) {
        const TerminalInfo& info = page.info;
        orderPanel_->showAccountIdentity(info.accountName, info.accountNumber, info.startDate);
        orderPanel_->showAccountValue(AccountValue::NumberOfLots, info.numberOfLots);
        orderPanel_->showAccountValue(AccountValue::Profit, info.profit);
        orderPanel_->showAccountValue(AccountValue::TotalProfit, info.totalProfit);
        orderPanel_->showAccountValue(AccountValue::Equity, info.equity);
        orderPanel_->showAccountValue(AccountValue::FreeMargin, info.freeMargin);
        orderPanel_->showAccountValue(AccountValue::Balance, info.balance);
        orderPanel_->showPrices(page.ask, page.bid);
    }
}

// Does nothing when no page is selected. The whole sound mask is sent, not just the switch that
// changed. Turning a switch off also stops any sound that is playing.
void PanelModel::SoundBoxClicked(SoundKind which, bool checked) {
    if (!selected_)
        return;
    SoundSwitches& sounds = pages_[*selected_].sounds;
    sounds.set(which, checked);
    sendToSelected(soundMaskCommand(sounds.mask()));
    if (!checked && announcer_ != nullptr)
        announcer_->stopSounds();
}

// Returns the first page with the port, so when two entries share a port, connections go to the
// earlier one. parseSymbols warns about this case. An unknown port gives no page.
std::optional<std::size_t> PanelModel::PageForConnection(std::optional<int> listenerPort) const {
    if (!listenerPort)
        return std::nullopt;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].entry.port == *listenerPort)
            return i;
    }
    return std::nullopt;
}

// A null handle or an unknown port leaves every page untouched and returns nullopt. Otherwise the
// new handle replaces any earlier one on that page, health and the journal record the connect, and
// the page becomes selected.
std::optional<std::size_t> PanelModel::OnTerminalConnected(ConnectionHandle connection,
                                                           std::optional<int> listenerPort) {
    if (!connection)
        return std::nullopt;
    const auto index = PageForConnection(listenerPort);
    if (!index)
        return std::nullopt;
    TerminalPage& page = pages_[*index];
    setStatus(*index, page.entry.name + " Connected");
    page.info.connection = connection;
    page.health.connected(healthClock_());
    if (journal_ != nullptr)
        journal_->connected(*index);
    SelectPage(*index);
    return index;
}

// The page is cleared only when the closing handle is the one it currently holds. A stale
// connection closing after a reconnect therefore leaves the newer one in place. Returns true only
// when the page was cleared.
bool PanelModel::OnTerminalDisconnected(ConnectionHandle connection, std::optional<int> listenerPort) {
    const auto index = PageForConnection(listenerPort);
    if (!index)
        return false;
    TerminalPage& page = pages_[*index];
    if (!connection || page.info.connection != connection) {
        trace_.trace("terminal link: an older connection of " + page.entry.name +
                     " closed; the page keeps its current connection");
        return false;
    }
    page.info.connection = ConnectionHandle{};
    page.health.disconnected(healthClock_());
    if (journal_ != nullptr)
        journal_->disconnected(*index);
    setStatus(*index, "Not Connected");
    return true;
}

// The selected page's handle may be empty; SendPanelCommand decides what happens then.
SendResult PanelModel::sendToSelected(std::string_view command) {
    if (!selected_)
        return SendResult::NoConnection;
    return sendOn(pages_[*selected_].info.connection, command);
}

// Only a command actually sent is journaled, in its framed form, or raw if framing gives nothing.
// The page is found by handle, so a connection that no page holds any more is traced instead of
// journaled.
SendResult PanelModel::sendOn(ConnectionHandle connection, std::string_view command) {
    if (link_ == nullptr)
        return SendResult::NoConnection;
    const SendResult result = SendPanelCommand(*link_, connection, command, trace_);
    if (result == SendResult::Sent && journal_ != nullptr) {
        if (const auto index = pageOfConnection(connection)) {
            journal_->sent(*index, framePanelCommand(command).value_or(std::string(command)));
        } else {
            trace_.trace("journal: a command went to a connection no terminal holds any more");
        }
    }
    return result;
}

std::optional<std::size_t> PanelModel::pageOfConnection(ConnectionHandle connection) const {
    if (!connection)
        return std::nullopt;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].info.connection == connection)
            return i;
    }
    return std::nullopt;
}

// at() throws std::out_of_range for a bad index, unlike setStatus.
HealthSnapshot PanelModel::health(std::size_t index) const {
    return pages_.at(index).health.snapshot(healthClock_(), silenceLimit_);
}

// The index is not checked, so callers must pass a valid page index. The status is stored even
// when that page has no view.
void PanelModel::setStatus(std::size_t index, std::string text, bool news) {
    TerminalPage& page = pages_[index];
    page.status = std::move(text);
    if (pageViews_[index] != nullptr)
        pageViews_[index]->showStatus(page.status, news);
}

// Speaks only when the switch is on and an announcer exists, with the text cut to maxSpoken.
void PanelModel::speakIf(bool switchOn, std::string_view text, std::size_t maxSpoken) {
    if (switchOn && announcer_ != nullptr)
        announcer_->speak(designer::cutText(text, maxSpoken));
}

void PanelModel::fileError(std::string_view message) {
    if (panelView_ != nullptr) {
        panelView_->showFileError(message);
    } else {
        trace_.trace(message);
    }
}

void PanelModel::traceIssues(std::string_view file, const std::vector<designer::FileIssue>& issues) {
    for (const auto& issue : issues) {
        trace_.trace(std::string(file) + " line " + std::to_string(issue.line) + ": " + issue.text);
    }
}

// Precondition: selected_ is set. Every caller checks this first.
std::string PanelModel::selectedFilePath(std::string_view fileName) const {
    return designer::terminalFilePath(pages_[*selected_].info.terminalPath, fileName);
}

// The auto panel is emptied first, so a failed load leaves it blank while info.engines keeps the
// old list. Returns -1 when nothing is selected or the load fails, and 0 on success. Issues are
// traced only after a successful load.
int PanelModel::LoadEnginesFile() {
    if (!selected_)
        return -1;
    TerminalInfo& info = pages_[*selected_].info;
    if (autoPanel_ != nullptr)
        autoPanel_->showEngines({});
    auto load = designer::loadEnginesFile(selectedFilePath(designer::kEnginesFileName));
    if (!load.ok) {
        fileError(load.error);
        return -1;
    }
    info.engines = std::move(load.content.engines);
    traceIssues(designer::kEnginesFileName, load.content.issues);
    if (autoPanel_ != nullptr)
        autoPanel_->showEngines(info.engines);
    return 0;
}

// Saves the selected page's engines. Returns -1 when nothing is selected or the save fails, and 0
// otherwise.
int PanelModel::SaveEnginesFile() {
    if (!selected_)
        return -1;
    const auto result = designer::saveEnginesFile(selectedFilePath(designer::kEnginesFileName),
                                                  pages_[*selected_].info.engines);
    if (!result.ok) {
        fileError(result.error);
        return -1;
    }
    return 0;
}

// The load function fills the selected page's catalogs in place. Issues are traced only when the
// load succeeds.
void PanelModel::loadCatalog(std::string_view fileName,
                             designer::CatalogLoad (*load)(designer::Catalogs&, const std::string&)) {
    if (!selected_)
        return;
    const auto result = load(pages_[*selected_].info.catalogs, selectedFilePath(fileName));
    if (result.ok) {
        traceIssues(fileName, result.issues);
    } else {
        fileError(result.error);
    }
}

void PanelModel::LoadObjectsFile() {
    loadCatalog(designer::kObjectsFileName, designer::loadObjectsFile);
}

void PanelModel::LoadSignalsFile() {
    loadCatalog(designer::kSignalsFileName, designer::loadSignalsFile);
}

void PanelModel::LoadObjSignalsFile() {
    loadCatalog(designer::kObjSignalsFileName, designer::loadObjSignalsFile);
}

// Each loader runs even if an earlier one failed, and each reports its own error.
void PanelModel::loadTerminalFiles() {
    LoadEnginesFile();
    LoadObjectsFile();
    LoadSignalsFile();
    LoadObjSignalsFile();
}

}  // namespace meridan::panel
