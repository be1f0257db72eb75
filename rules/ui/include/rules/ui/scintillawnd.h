#pragma once
// The rule editor's text area: one Scintilla (QScintilla) window set up for C++ rule sources. Everything it
// sets on the component goes through raw Scintilla messages, so what is set is exactly the list in
// SetupEditor(); the component's own behaviour is Scintilla's.
// QScintilla's headers declare their signals with the plain keywords, which the rule page's users build
// without (QT_NO_KEYWORDS); the keywords are lent to them only.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qsciscintilla.h>
#undef slots
#undef signals

#include <string>
#include <string_view>

namespace meridan::rules {

// Scintilla's colour form (red in the low byte).
constexpr long scintillaColour(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

// The lexer for a file by its extension (compared without case): the C/C++ lexer for C, C++ and their
// relatives, none otherwise.
int lexerForPath(std::string_view path);

class CScintillaWnd : public QsciScintilla {
    Q_OBJECT

  public:
    static constexpr int kFoldMargin = 2;
    static constexpr int kCppLexer = QsciScintillaBase::SCLEX_CPP;

    explicit CScintillaWnd(QWidget* parent = nullptr);

    // The fixed visual set-up, with line numbers, selection margin and folding margin shown.
    void SetupEditor();
    // A lexer other than the current one starts with the set-up's properties and the keywords.
    void SetLexer(int lexer);
    // Keyword set 0: words each followed by one space.
    void SetKeywords(const std::string& keywords);
    void ShowLineNumbers(bool show);
    void ShowSelectionMargin(bool show);
    void ShowFoldingMargin(bool show);

    // Replaces the text (LF line ends), marks the document unmodified and puts the caret at the start.
    void LoadText(std::string_view text);
    std::string Text() const;
    bool IsModified() const;
    void MarkSaved();

  Q_SIGNALS:
    // Ctrl+S: the page saves (command 60).
    void saveRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setProperties();
    void onUpdateUi(int updated);
    void onMarginClick(int position, int modifiers, int margin);
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long send(unsigned int message, unsigned long wParam, const char* text) const;

    bool lineNumbers_ = false;
    bool selectionMargin_ = false;
    bool foldingMargin_ = false;
    int lineNumberWidth_ = 0;
    std::string keywords_;
};

}  // namespace meridan::rules
