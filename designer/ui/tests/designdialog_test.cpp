/*
 * Tests the designer dialog on a PanelFixture model whose two pages point at different terminal
 * paths. The dialog is built on one page and, optionally, a rule-page factory. The tests check the
 * tabs and the status line of the chosen page. They check that the dialog's terminal binding keeps
 * sending to its own terminal across page selection and reconnection. They check that a factory
 * widget is used as the rule page only when it implements RulePage, and that such a page is asked
 * before the designer closes and can refuse.
 */
#include "designer/ui/designdialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controlid.h"
#include "designer/ui/ids.h"
#include "accessibility.h"
#include "dialog_test_support.h"

using namespace meridan::designer::ui;
using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;

namespace {

// What the rule page of the test was asked, kept outside the page, which goes with its designer.
struct RulePageLog {
    // The designer's keyword text, captured when the page is built.
    std::string keywords;
    // Every letter passed to openRule, in call order.
    std::vector<std::string> opened;
    int closings = 0;
    // What designerClosing answers; tests change it between button clicks.
    bool agreeToClose = true;
};

// Logs to a RulePageLog outside itself, because the page is destroyed together with the designer.
class FakeRulePage final : public QWidget, public RulePage {
  public:
    FakeRulePage(DesignerContext& designer, RulePageLog& log, QWidget* parent) : QWidget(parent), log_(log) {
        log_.keywords = designer.keywords();
    }
    // Records each letter, but reports success only for "A".
    bool openRule(std::string_view letter) override {
        log_.opened.emplace_back(letter);
        return letter == "A";
    }
    // Counts every question, whether or not the page agrees to close.
    bool designerClosing() override {
        ++log_.closings;
        return log_.agreeToClose;
    }

  private:
    RulePageLog& log_;
};

class DesignerWindow : public PanelFixture {
  protected:
    DesignerWindow() {
        model.page(0).info.terminalPath = "/terminals/alpha";
        model.page(1).info.terminalPath = "/terminals/beta";
    }
    // QPointer turns null once the dialog is destroyed, so deleting data() does nothing for a
    // designer that has already closed itself.
    ~DesignerWindow() override { delete designer.data(); }

    // An empty factory leaves the dialog without a rule page, so rulePage() is null and openRule
    // fails.
    void open(std::size_t page, RulePageFactory rules = {}) {
        designer = new CDesignDialog(model, page, std::move(rules));
        designer->show();
    }
    QPushButton* button(int id) { return findControl<QPushButton>(designer.data(), id); }

    QPointer<CDesignDialog> designer;
};

TEST_F(DesignerWindow, OpensOnTheEnginesPageWithItsTerminalsPathInTheStatusLine) {
    // Opens on page 1, so the status line shows that page's path, "/terminals/beta".
    open(1);
    EXPECT_EQ(designer->windowTitle(), "Meridan Designer");
    QTabWidget* tabs = findControl<QTabWidget>(designer.data(), ids::design::kTabs);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(ids::design::kEnginesTab), "Engines");
    EXPECT_EQ(tabs->tabText(ids::design::kRulesTab), "Rules");
    EXPECT_EQ(tabs->tabText(ids::design::kFiltersTab), "Filters");
    EXPECT_EQ(tabs->currentIndex(), ids::design::kEnginesTab);
    EXPECT_EQ(designer->statusLine()->text(), "/terminals/beta");
    EXPECT_EQ(designer->statusLine()->accessibleDescription(), "Status");
    EXPECT_EQ(designer->rulePage(), nullptr);
    EXPECT_FALSE(designer->openRule("A"));
    // An empty list means every control has an accessible name.
    EXPECT_EQ(meridan::controls::unnamedControls(designer.data()), QStringList{});
}

TEST_F(DesignerWindow, StaysWithItsTerminalWhenAnotherTabIsSelected) {
    // The binding belongs to page 0. A second terminal then connects and page 1 becomes selected.
    open(0);
    model.OnTerminalConnected(ConnectionHandle{kOtherTerminal}, 5002);
    ASSERT_EQ(model.selectedPage(), 1u);

    TerminalBinding& bound = designer->binding();
    EXPECT_EQ(bound.terminalPath(), "/terminals/alpha");
    EXPECT_EQ(bound.sendToTerminal("GET_ENGINES "), SendResult::Sent);
    // The terminal comes back on a new connection: the designer follows it there.
    disconnect();
    EXPECT_EQ(bound.sendToTerminal("GET_ENGINES "), SendResult::NoConnection);
    // Handle 9 on 5001 is the reconnect. The binding sends on the new handle without being
    // rebuilt.
    model.OnTerminalConnected(ConnectionHandle{9}, 5001);
    EXPECT_EQ(bound.sendToTerminal("GET_SIGNALFILTERS "), SendResult::Sent);

    // Only two sends are recorded; the attempt without a connection sent nothing.
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].connection, kTerminal);
    EXPECT_EQ(link.sent[0].bytes, wire("GET_ENGINES "));
    EXPECT_EQ(link.sent[1].connection, 9u);
    EXPECT_EQ(link.sent[1].bytes, wire("GET_SIGNALFILTERS "));
}

TEST_F(DesignerWindow, RulePageFromTheFactoryIsAskedToOpenRulesAndBeforeClosing) {
    // This catalog object shows up as the first entry of the keywords the page receives.
    model.page(0).info.catalogs.replaceObjects({{5, "FRACTAL", "Fractal"}});
    RulePageLog log;
    open(0, [&log](DesignerContext& context, QWidget* parent) -> QWidget* {
        return new FakeRulePage(context, log, parent);
    });
    EXPECT_TRUE(log.keywords.starts_with("S_FRACTAL T_OPERATION ")) << log.keywords;
    QTabWidget* tabs = designer->tabs();
    EXPECT_NE(dynamic_cast<FakeRulePage*>(tabs->widget(ids::design::kRulesTab)), nullptr);

    EXPECT_TRUE(designer->openRule("A"));
    EXPECT_FALSE(designer->openRule("B"));
    EXPECT_EQ(log.opened, (std::vector<std::string>{"A", "B"}));
    // Opening a rule does not switch tabs; the dialog stays on the Engines tab.
    EXPECT_EQ(tabs->currentIndex(), ids::design::kEnginesTab);

    // A page with edits it could not save keeps the designer open.
    log.agreeToClose = false;
    // Cancel asks the page once, and the refusal keeps the dialog open. OK asks a second time,
    // which is why closings reaches 2.
    QTest::mouseClick(button(ids::kCancel), Qt::LeftButton);
    EXPECT_TRUE(designer->isVisible());
    log.agreeToClose = true;
    QTest::mouseClick(button(ids::kOk), Qt::LeftButton);
    EXPECT_EQ(log.closings, 2);
    // The dialog is removed by a deferred delete, so the event loop runs and the posted deletions
    // are flushed before the QPointer is checked.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(designer.isNull());
}

TEST_F(DesignerWindow, AWidgetThatIsNoRulePageLeavesThePlaceholder) {
    // A QLabel does not implement RulePage, so the Rules tab keeps a widget named "placeholder".
    open(0, [](DesignerContext&, QWidget* parent) -> QWidget* { return new QLabel(parent); });
    EXPECT_EQ(designer->rulePage(), nullptr);
    EXPECT_EQ(designer->tabs()->widget(ids::design::kRulesTab)->objectName(), "placeholder");
}

}  // namespace
