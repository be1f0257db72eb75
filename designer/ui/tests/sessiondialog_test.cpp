/*
 * Drives the session values dialog through a fixture that feeds it terminal messages as text and
 * records what it sends. The fixture opens the dialog for the first session of an ENGINE message
 * and registers it with the model, so ENGINEFLAGS and SESSION replies reach it. Tests build the
 * override mask with flagsToken, answer with session values, and act on widgets by control number,
 * typing and clicking as a user would. The cases cover waiting and resending, which replies count
 * as the answer, what OK sends, the length limit, the live row and accessible names.
 */
#include "designer/ui/sessiondialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "controls/valueedits.h"
#include "designer/ui/ids.h"
#include "accessibility.h"
#include "dialog_test_support.h"

using namespace meridan::designer::ui;
using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::CImageCheckBox;
using meridan::controls::findControl;

namespace {

// Control numbers of the dialog's values.
constexpr int kBuyRule = 1105, kSellRule = 1148, kInitialLot = 1109, kMaxCountBox = 1021, kMaxCount = 1149,
              kDirection = 1096, kPipStepBox = 1026, kPipStep = 1094, kStartTime = 1152;

// "low/high " words of an engine-flag token with bits 5..44 set except the given ones.
std::string flagsToken(std::initializer_list<int> overridden) {
    // Bits 0 to 44 with the low five cleared leave bits 5 to 44 set, the same mask the cycle test
    // builds.
    std::uint64_t mask = ((std::uint64_t{1} << 45) - 1) & ~std::uint64_t{31};
    for (int k : overridden)
        mask &= ~(std::uint64_t{1} << k);
    // Each word prints as a signed 32-bit number, so the low word, with bit 31 set, comes out
    // negative: flagsToken({}) gives "-32/8191 " and flagsToken({12, 15}) gives "-36896/8191 ".
    return std::to_string(static_cast<std::int32_t>(mask & 0xffffffffu)) + "/" +
           std::to_string(static_cast<std::int32_t>(mask >> 32)) + " ";
}

// The opening ENGINE message lists sessions 7 and 9, and the dialog is opened on the first session
// record, which is why requests name session 7.
class SessionValuesWindow : public PanelFixture {
  protected:
    SessionValuesWindow() {
        receive("*ENGINE Session = [7] StartDate = [100] Engine = [2] Session = [9] StartDate = [200] "
                "Engine = [0] Engine = [-1] *");
        session = model.page(0).info.sessions.front();
        dialog = new CSessionDialog(model, 0, session);
        // Registering the dialog is what routes the flag and session replies to it; the destructor
        // unregisters before deleting, so no reply reaches a deleted window.
        model.setSessionValuesDialog(dialog);
        dialog->show();
        // Drops whatever the dialog sent on opening, so each test sees only what its own steps
        // cause.
        link.sent.clear();
    }
    ~SessionValuesWindow() override {
        model.setSessionValuesDialog(nullptr);
        // dialog is a QPointer, so once the dialog has deleted itself after OK this deletes a null
        // pointer, which does nothing.
        delete dialog.data();
    }

    template <class T = QWidget>
    T* control(int id) {
        T* widget = findControl<T>(dialog.data(), id);
        // A missing control fails the test but still returns null to the caller.
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString status() { return dialog->statusText()->text(); }
    QPushButton* ok() { return control<QPushButton>(ids::kOk); }
    // Edits through focus and key presses, so the edit's own input checks and corrections apply,
    // as the 40 typed into the kMaxCount edit shows.
    void type(int id, const QString& text) {
        auto* edit = control<QLineEdit>(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void flags(std::initializer_list<int> overridden) {
        // The first two words of the reply are zero; the third carries the mask from flagsToken.
        receive("*ENGINEFLAGS E0 = [0/0 0/0 " + flagsToken(overridden) + "] *");
    }
    void values(const std::string& session, const std::string& items) {
        receive("*SESSION Session = [" + session + "] " + items + "*");
    }
    void answer(std::initializer_list<int> overridden) {
        flags(overridden);
        // A full answer for session 7; slot 19 holds 10, the pip step value the box test expects
        // to see restored.
        values("7", "5 = [0] 6 = [2] 7 = [2] 8 = [-1] 12 = [0.20] 14 = [6] 15 = [1] 19 = [10] 25 = [-1] ");
    }
    std::vector<std::string> sentTexts() const { return link.bytes(); }

    std::shared_ptr<SessionRecord> session;
    QPointer<CSessionDialog> dialog;
};

// Until both flags and values arrive, OK stays disabled, and each resend tick, every three
// seconds, sends VALUESSESSION again and changes the status.
TEST_F(SessionValuesWindow, AsksAgainUntilAnsweredThenSendsTheOverriddenValues) {
    EXPECT_EQ(dialog->windowTitle(), "Meridan Session Values");
    EXPECT_EQ(status(), "Request processing ... Wait Please");
    EXPECT_EQ(status(), dialog->statusText()->text());
    EXPECT_EQ(dialog->statusText()->accessibleDescription(), "Status");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_FALSE(control(kMaxCountBox)->isEnabled());
    EXPECT_EQ(dialog->findChild<QTimer*>()->interval(), 3000);

    // Calling resendTick directly runs one resend without waiting for the timer.
    dialog->resendTick();
    EXPECT_EQ(sentTexts(), std::vector<std::string>{wire("VALUESSESSION 7 = [1] ")});
    EXPECT_EQ(status(), "Time Out, Request Sent again ... Wait Please");

    // Half answered: the overridden values are unlocked, the boxes wait for the values.
    flags({12, 15});
    EXPECT_TRUE(control(kInitialLot)->isEnabled());
    EXPECT_FALSE(control(kMaxCount)->isEnabled());
    EXPECT_TRUE(control<CImageCheckBox>(1022)->isChecked());
    EXPECT_FALSE(control(1022)->isEnabled());
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(status(), "Time Out, Request Sent again ... Wait Please");

    // Another session's values are not this dialog's answer, nor are later flags.
    values("9", "12 = [0.90] ");
    flags({});
    EXPECT_EQ(control<QLineEdit>(kInitialLot)->text(), "");
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_FALSE(control(kMaxCount)->isEnabled());

    // This answer for session 7 completes the cycle. The status changes, OK and the boxes unlock,
    // and each control shows the session's value, with codes shown by their list names.
    values("7", "5 = [0] 6 = [2] 7 = [2] 8 = [-1] 12 = [0.20] 14 = [6] 15 = [1] 25 = [-1] ");
    EXPECT_EQ(status(), "Request Received");
    EXPECT_TRUE(ok()->isEnabled());
    EXPECT_TRUE(control(kMaxCountBox)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(kInitialLot)->text(), "0.20");
    EXPECT_EQ(control<QComboBox>(kDirection)->currentText(), "FORWARD");
    EXPECT_EQ(control<QComboBox>(kBuyRule)->currentText(), "C");
    EXPECT_EQ(control<QComboBox>(kSellRule)->count(), 2);
    EXPECT_EQ(control<QComboBox>(kSellRule)->currentText(), "-1");
    EXPECT_EQ(control<QLineEdit>(kStartTime)->text(), "-1");
    // The start rule comes from slot 6, code 2 here, shown as C.
    EXPECT_EQ(control<QComboBox>(ids::session::kStartRule)->currentText(), "C");

    // Once answered, ticks send nothing more: the single earlier request is still the only one.
    dialog->resendTick();
    EXPECT_EQ(sentTexts().size(), 1u);

    type(kInitialLot, QStringLiteral("0.35"));
    QTest::mouseClick(control(kMaxCountBox), Qt::LeftButton);
    type(kMaxCount, QStringLiteral("40"));  // beyond 30: sent as the edit corrects it
    // OK sends only overridden properties, here 12, 14 and 15 in that order: 12 and 15 from the
    // mask and 14 from the ticked box, with 15 sent by its list name rather than its code 1.
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(sentTexts().back(), wire("SETFLAG 7 = [12 0.35 14 30 15 FORWARD ]"));
    // The dialog closes itself after sending; flushing deferred deletes lets the QPointer be seen
    // to turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// Clearing a box restores the session's value, disables the edit and clears the override, so with
// nothing overridden OK sends an empty payload.
TEST_F(SessionValuesWindow, ClearingABoxPutsTheSessionsValueBackAndDoesNotSendIt) {
    answer({});
    QTest::mouseClick(control(kPipStepBox), Qt::LeftButton);
    type(kPipStep, QStringLiteral("55"));
    QTest::mouseClick(control(kPipStepBox), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(kPipStep)->text(), "10");
    EXPECT_FALSE(control(kPipStep)->isEnabled());
    EXPECT_FALSE(dialog->cycle().overrides(19));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(sentTexts().back(), wire("SETFLAG 7 = []"));
}

TEST_F(SessionValuesWindow, ACommandBeyondTheTerminalsLimitIsNotSentAndTheDialogStays) {
    // Every property follows the session's own value, and the values are wide.
    std::string items = "6 = [2] ";
    // Properties 7 to 11 get list code 2, property 25 a time and the rest a wide number, so all 38
    // values together exceed the limit.
    for (int k = 7; k <= 44; ++k)
        items += std::to_string(k) + " = [" + (k <= 11 ? "2" : k == 25 ? "23:59" : "-2000") + "] ";
    // An all-zero flag reply clears every bit, so every property counts as overridden and would be
    // sent.
    receive("*ENGINEFLAGS E0 = [0/0 0/0 0/0 ] *");
    values("7", items);
    ASSERT_TRUE(ok()->isEnabled());

    // The refusal shows only in the status line: nothing is sent and the dialog stays open for the
    // user to clear boxes.
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(status().startsWith("Not sent: 38 values make ")) << status().toStdString();
    EXPECT_TRUE(status().endsWith(" characters, the terminal takes 249; clear some check boxes"));
    EXPECT_TRUE(sentTexts().empty());
    EXPECT_FALSE(dialog.isNull());

    for (int box : {1037, 1036, 1040, 1033, 1032, 1038, 1035, 1034, 1039})  // the session amounts
        QTest::mouseClick(control(box), Qt::LeftButton);
    // With nine values dropped the command fits. The three extra characters allowed cover what the
    // link adds around the command, such as the leading asterisk.
    QTest::mouseClick(ok(), Qt::LeftButton);
    ASSERT_EQ(sentTexts().size(), 1u);
    EXPECT_LE(sentTexts()[0].size(), 249u + 3u);
    // List code 2 goes out as C, the same mapping sessionValueText shows.
    EXPECT_TRUE(sentTexts()[0].starts_with("*SETFLAG 7 = [7 C 8 C 9 C 10 C 11 C 12 -2000 "));
}

// The live row takes the session's figures from a later ENGINE message for the same session and
// colours them by the liveCellLook rules.
TEST_F(SessionValuesWindow, LiveRowFollowsTheSessionsFigures) {
    receive("*ENGINE Session = [7] StartDate = [100] Engine = [2] BuyLot = [0.30] BProfit = [-12.50] "
            "SProfit = [4.00] HedgeBuyProfit = [1.5] HedgeType = [1] Profit = [-8.50] Engine = [-1] *");
    auto* live = dialog->liveRow();
    ASSERT_EQ(live->rowCount(), 1);
    EXPECT_EQ(live->text(0, 0), "7");
    EXPECT_EQ(live->text(0, 3), "0.30");
    EXPECT_EQ(live->backgroundAt(0, 3), QColor(240, 255, 255));
    EXPECT_EQ(live->textColorAt(0, 7), QColor(128, 0, 0));
    EXPECT_EQ(live->textColorAt(0, 8), QColor(0, 64, 0));
    EXPECT_EQ(live->backgroundAt(0, 11), QColor(Qt::white));
    // Hedge type 1: the buy side's hedge cell turns white, the sell side's keeps its colour.
    EXPECT_EQ(live->backgroundAt(0, 9), QColor(Qt::white));
    // Column 13 reads no slot, so it stays empty.
    EXPECT_EQ(live->text(0, 13), "");
}

}  // namespace

namespace {

// unnamedControls lists every control without an accessible name, so an empty list means all are
// named.
TEST_F(SessionValuesWindow, EveryControlHasAName) {
    EXPECT_EQ(meridan::controls::unnamedControls(dialog.data()), QStringList{});
    // Value edits are named after what they hold, their spins after them.
    EXPECT_EQ(control(kInitialLot)->accessibleName(), "Initial Lot");
    EXPECT_EQ(control(1101)->accessibleName(), "BUY Take Profit (amount)");
    EXPECT_EQ(control(1129)->accessibleName(), "BUY Take Profit per lot (pips)");
    EXPECT_EQ(control(1111)->accessibleName(), "Initial Lot up/down");
}

}  // namespace
