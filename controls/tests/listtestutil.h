/*
 * Builds a shown and active top-level window that holds a CListCtrlEx above a QLineEdit named
 * "other", as a gtest fixture for list tests to derive from. SetUp must run before fill, column,
 * cellCenter or clickHeader, because each of them reaches the list through the raw pointer that
 * SetUp sets. The window's unique_ptr is the only owner, and the layout reparents both children to
 * the window, so they are destroyed with it when the fixture ends.
 */
#pragma once
// A window with an editable list and a line edit beside it, for the widget tests.

#include "controls/listctrlex.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace meridan::controls::testing {

class ListWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto layout = std::make_unique<QVBoxLayout>();
        // The released pointers are owned by no one until the layout is set on the window at the
        // end of SetUp.
        list = std::make_unique<CListCtrlEx>().release();
        other = std::make_unique<QLineEdit>().release();
        other->setObjectName("other");
        layout->addWidget(list);
        layout->addWidget(other);
        window->setLayout(layout.release());
        window->resize(640, 400);
        window->show();
        window->activateWindow();
        // Tests that send keys or clicks need an active window, so the test stops here rather than
        // running on without one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Columns of `columns` titles; rows of texts, each row's user value is its first position.
    void fill(int columns, const std::vector<std::vector<QString>>& rows) {
        for (int c = 0; c < columns; ++c) {
            list->insertColumn(c, QStringLiteral("Col %1").arg(c), Qt::AlignLeft, 90);
        }
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            list->insertRow(r);
            for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c) {
                list->setText(r, c, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            }
            // Row r stores r as its value, so after a header sort the values still show where each
            // row started.
            list->setRowValue(r, r);
        }
    }

    // Reads every row of one column in display order, for comparing against an expected list after
    // a sort or an edit.
    QStringList column(int c) const {
        QStringList texts;
        for (int r = 0; r < list->rowCount(); ++r) {
            texts << list->text(r, c);
        }
        return texts;
    }

    QPoint cellCenter(int row, int column) const {
        return list->visualRect(list->model()->index(row, column)).center();
    }

    void clickHeader(int section) {
        QHeaderView* header = list->horizontalHeader();
        // This targets the middle of the section in viewport coordinates. With fill's 90-pixel
        // columns and no scrolling, section 1 starts at 90, so x is 135.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QWidget> window;
    CListCtrlEx* list = nullptr;  // owned by window
    QLineEdit* other = nullptr;   // owned by window
};

}  // namespace meridan::controls::testing
