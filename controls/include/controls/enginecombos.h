#pragma once
// The operation and start-rule boxes of the engine editor. They keep the editor's caption line
// (the engine name "<start rule> <operation>") and its five rule boxes in step with the choice.

#include <QComboBox>
#include <QList>
#include <QStringList>

namespace meridan::controls {

// Implemented by the engine editor.
class EngineEditorLink {
  public:
    virtual ~EngineEditorLink() = default;
    // Start rule of the engine being edited (its record, not the box).
    virtual QString editedStartRule() const = 0;
    // Of "BUY", "SELL" and "BUYSELL", in this order, those no engine with this start rule uses yet.
    virtual QStringList freeOperations(const QString& startRule) const = 0;
    virtual QComboBox* startRuleBox() const = 0;
    virtual QComboBox* operationBox() const = 0;
    // Buy, Sell, Exit Buy, Exit Sell and Exit rule boxes.
    virtual QList<QComboBox*> ruleBoxes() const = 0;
    // Shows the text in the caption line (the engine's name).
    virtual void setCaption(const QString& caption) = 0;
};

// Empties a rule box and gives it exactly the start rule and "-1", with the start rule chosen.
void resetRuleBox(QComboBox* box, const QString& startRule);

class COperationCombo : public QComboBox {
    Q_OBJECT

  public:
    explicit COperationCombo(QWidget* parent = nullptr);
    void setLink(EngineEditorLink* link) { link_ = link; }

  private:
    void picked();
    EngineEditorLink* link_ = nullptr;
};

class CStartRuleCombo : public QComboBox {
    Q_OBJECT

  public:
    explicit CStartRuleCombo(QWidget* parent = nullptr);
    void setLink(EngineEditorLink* link) { link_ = link; }

  private:
    void picked(int index);
    EngineEditorLink* link_ = nullptr;
};

}  // namespace meridan::controls
