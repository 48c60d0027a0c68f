// TranslateForm on real Qt widgets (offscreen) over the real test library.

#include "common/translation.h"
#include "common/translation_library.h"
#include "common/ui/translate_form.h"
#include "platform/codepage.h"
#include "tests/common/test_library_access.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>
#include <memory>

// Components of our own, known to the walk by their class names.
class TValueSpeed : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Its text to translate is a plain property, HintClose, which Qt's property system reaches by
// name; MEMBER exposes the field without accessors.
class TZakladki : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString HintClose MEMBER m_hintClose)
public:
    using QWidget::QWidget;
    QString m_hintClose;
};

namespace tvx::test {
// Qt reports this class with its namespace, tvx::test::TMyStaticText, yet it is expected as
// TMYSTATICTEXT, so the lookup has to leave the namespace out.
class TMyStaticText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(QStringList LCaption MEMBER m_lines)
public:
    using QWidget::QWidget;
    QString m_caption;
    QStringList m_lines;
};
} // namespace tvx::test

// Not in the table: walked through like any container.
class TVideoPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace tvx {

// Forms are built in the slots, run through TranslateForm and checked from two sides: asked()
// shows which texts went to the library and in what order, the widgets show what came back.
class TranslateFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestLibrary> m_lib;
    QTemporaryDir m_dir;
    // The folder to return to; init moves into m_dir, since the lists of the test mode are opened
    // by bare file names.
    QString m_previous;

    // The texts the library was asked for, in order.
    QStringList asked() const {
        // A record line looks like "GetPerevod 2 Файл"; its prefix has 13 characters, hence
        // mid(13). Splitting at \n is possible because texts of several lines are sent with
        // \x04\x01 in place of line breaks.
        QStringList out;
        for (const QString& line :
             QString::fromStdString(m_lib->record()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("GetPerevod 2 ")))
                out << line.mid(13);
        return out;
    }

private slots:
    // Qt Test runs this before each test slot. TestLibrary's constructor resets the record and
    // drops added entries, so what one slot adds does not reach the next.
    void init() {
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_lib = std::make_unique<test::TestLibrary>(TVXTEST_TLT_FULL);
        QVERIFY(m_lib->loaded());
        LoadTranslationLibrary(QString::fromUtf8(TVXTEST_TLT_FULL));
        TranslateHook = LookupTranslation;
    }

    // Runs after each slot, also after a failed one, which leaves its function early.
    // m_lib.reset() gives up the handle itself and is not TestLibrary::reset, which clears the
    // record.
    void cleanup() {
        FreeTranslationLibrary(false);
        TranslateHook = nullptr;
        m_lib.reset();
        QDir::setCurrent(m_previous);
    }

    void memoOfTwoLinesIsOneText() {
        QWidget form;
        auto* plain = new QPlainTextEdit(QStringLiteral("Да\nНет"), &form);
        auto* rich = new QTextEdit(&form);
        rich->setPlainText(QStringLiteral("Да\nНет"));
        TranslateForm(&form);
        // Every line, the last included, is followed by \x04\x01. The table holds this text as an
        // entry, and its translation "Yes\x04\x01No\x04\x01" comes back as two lines with no empty
        // third.
        const QString hidden = QStringLiteral("Да\x04\x01Нет\x04\x01");
        QCOMPARE(asked(), QStringList({hidden, hidden}));
        QCOMPARE(plain->toPlainText(), QStringLiteral("Yes\nNo"));
        QCOMPARE(rich->toPlainText(), QStringLiteral("Yes\nNo"));
    }

    void menuSeparatorKeepsItsCaption() {
        QMainWindow form;
        QMenu* file = form.menuBar()->addMenu(QStringLiteral("Файл"));
        QAction* open = file->addAction(QStringLiteral("Открыть"));
        // This action has an empty text, yet the walk sends "-" for it, so the record shows two
        // dashes.
        QAction* separator = file->addSeparator();
        QAction* dash = file->addAction(QStringLiteral("-"));
        TranslateForm(&form);
        // Both are read and sent ("-" translates to "Dash"), neither is written.
        QCOMPARE(asked(), QStringList({QStringLiteral("Файл"), QStringLiteral("Открыть"),
                                       QStringLiteral("-"), QStringLiteral("-")}));
        QCOMPARE(file->title(), QStringLiteral("File"));
        QCOMPARE(open->text(), QStringLiteral("Open"));
        QVERIFY(separator->isSeparator());
        QCOMPARE(separator->text(), QString());
        QCOMPARE(dash->text(), QStringLiteral("-"));
    }

    void comboBoxItemsAreOneTextAndTheEditTextStays() {
        m_lib->add("Один\x04\x01"
                   "Два\x04\x01",
                   "One\x04\x01"
                   "Two\x04\x01");
        // Three items get a translation of two lines, so the list must shrink. The literals are
        // split after \x01 because a hex escape goes on as long as hex digits follow: "\x01Blue"
        // would take in the B.
        m_lib->add("Красный\x04\x01"
                   "Синий\x04\x01"
                   "Зелёный\x04\x01",
                   "Red\x04\x01"
                   "Blue\x04\x01");
        QWidget form;
        auto* editable = new QComboBox(&form);
        editable->setEditable(true);
        editable->addItems({QStringLiteral("Один"), QStringLiteral("Два")});
        editable->setCurrentIndex(1);
        // "Три" is none of the items; replacing the items must not overwrite what stands in the
        // edit field.
        editable->setEditText(QStringLiteral("Три"));
        auto* colours = new QComboBox(&form);
        colours->addItems(
            {QStringLiteral("Красный"), QStringLiteral("Синий"), QStringLiteral("Зелёный")});
        TranslateForm(&form);
        QCOMPARE(asked(), QStringList({QStringLiteral("Один\x04\x01"
                                                      "Два\x04\x01"),
                                       QStringLiteral("Красный\x04\x01"
                                                      "Синий\x04\x01"
                                                      "Зелёный\x04\x01")}));
        QCOMPARE(editable->itemText(0), QStringLiteral("One"));
        QCOMPARE(editable->itemText(1), QStringLiteral("Two"));
        QCOMPARE(editable->currentText(), QStringLiteral("Три"));
        // The translation's lines are the list.
        QCOMPARE(colours->count(), 2);
        QCOMPARE(colours->itemText(1), QStringLiteral("Blue"));
    }

    void editBoxTextIsTranslatedLikeACaption() {
        QWidget form;
        auto* edit = new QLineEdit(QStringLiteral("Файл"), &form);
        TranslateForm(&form);
        QCOMPARE(asked(), QStringList({QStringLiteral("Файл")}));
        QCOMPARE(edit->text(), QStringLiteral("File"));
    }

    void emptyTextsAreNeverSent() {
        QWidget form;
        new QLabel(&form);
        auto* button = new QPushButton(QStringLiteral("Открыть"), &form);
        new QGroupBox(&form);
        new QLineEdit(&form);
        // Without a tool tip of its own QAction::toolTip gives the action's text. Were that sent,
        // "Файл" would stand in the record twice.
        auto* action = new QAction(QStringLiteral("Файл"), &form); // no tool tip of its own
        TranslateForm(&form);
        QCOMPARE(asked(), QStringList({QStringLiteral("Открыть"), QStringLiteral("Файл")}));
        QCOMPARE(button->text(), QStringLiteral("Open"));
        QCOMPARE(button->toolTip(), QString());
        QCOMPARE(action->toolTip(), QStringLiteral("File")); // still Qt's, from the new text
    }

    void testModeWritesAMissOnceInItsFirstForm() {
        QWidget form;
        new QLabel(QStringLiteral("Привет"), &form);
        // The three greetings differ only in case and count as one miss, written in the spelling
        // met first; "Файл" is in the table and is no miss.
        new QCheckBox(QStringLiteral("ПРИВЕТ"), &form);
        new QRadioButton(QStringLiteral("привет"), &form);
        new QLabel(QStringLiteral("Файл"), &form);
        TranslateForm(&form);
        // Each text is still sent to the library; repeats are left out only of the list.
        QCOMPARE(asked().size(), 4);
        FreeTranslationLibrary(true);
        QFile out(QStringLiteral("sRusNew.txt"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray(codepage::fromUtf8("Привет\r\n", 1251).c_str()));
        QVERIFY(QFile::exists(QStringLiteral("RusStroki.txt")));
    }

    // Every kind of component in one form: which texts are sent, in which order.
    void formWalkOrderAndCoverage() {
        // Children are walked in the order they were made, depth first, a component before its
        // children, so the order of the statements below is part of the expectation.
        QDialog form;
        form.setWindowTitle(QStringLiteral("Настройки"));
        auto* group = new QGroupBox(QStringLiteral("Группа"), &form);
        group->setToolTip(QStringLiteral("Подсказка группы"));
        auto* radio = new QRadioButton(QStringLiteral("Один"), group);
        auto* tabs = new QTabWidget(&form);
        // Made without a parent; addTab hands it to the tab widget. Its title and tool tip are
        // asked for before the label inside it.
        auto* page = new QWidget;
        tabs->addTab(page, QStringLiteral("Страница"));
        tabs->setTabToolTip(0, QStringLiteral("О странице"));
        new QLabel(QStringLiteral("Метка"), page);
        auto* toolbar = new QToolBar(&form);
        QAction* open = toolbar->addAction(QStringLiteral("Открыть"));
        open->setToolTip(QStringLiteral("Открыть файл"));
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
        // Ok and Cancel are standard buttons with texts from Qt and are not sent; the button added
        // here is.
        buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
        // Spin box, font box and slider add nothing; the spin box holds a line edit whose number
        // would otherwise be sent.
        new QSpinBox(&form);
        new QFontComboBox(&form);
        new QSlider(&form);
        auto* other = new QDialog(&form); // another form: it translates itself
        new QLabel(QStringLiteral("Чужое"), other);
        auto* dialog = new QFileDialog(&form, QStringLiteral("Открыть текст"));
        dialog->setNameFilters({QStringLiteral("Тексты (*.txt)"), QStringLiteral("Все (*)")});
        auto* grid = new QTableWidget(2, 2, &form);
        grid->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Размер")});
        // Header labels are sent as one text, the cell is not: it holds data, no caption.
        grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("ячейка")));
        auto* speed = new TValueSpeed(&form);
        speed->setToolTip(QStringLiteral("Скорость"));
        // The walk stops at this component: its tool tip is sent, the label inside is not.
        // TVideoPanel below is the opposite, since its child is reached though it has no entry of
        // its own.
        new QLabel(QStringLiteral("часть"), speed); // inside our own component
        auto* bookmarks = new TZakladki(&form);
        bookmarks->m_hintClose = QStringLiteral("Закрыть");
        auto* staticText = new test::TMyStaticText(&form);
        staticText->m_caption = QStringLiteral("Заголовок");
        staticText->m_lines = {QStringLiteral("Да"), QStringLiteral("Нет")};
        auto* panel = new TVideoPanel(&form);
        new QLabel(QStringLiteral("Внутри"), panel);
        auto* frame = new QFrame(&form);
        frame->setToolTip(QStringLiteral("Рамка"));

        TranslateForm(&form);
        const QStringList expected = {
            QStringLiteral("Настройки"),
            QStringLiteral("Группа"),
            QStringLiteral("Подсказка группы"),
            QStringLiteral("Один"),
            QStringLiteral("Страница"),
            QStringLiteral("О странице"),
            QStringLiteral("Метка"),
            QStringLiteral("Открыть"),
            QStringLiteral("Открыть файл"),
            QStringLiteral("Применить"),
            QStringLiteral("Открыть текст"),
            QStringLiteral("Тексты (*.txt);;Все (*)"),
            QStringLiteral("Имя\x04\x01Размер\x04\x01"),
            QStringLiteral("Скорость"),
            QStringLiteral("Закрыть"),
            QStringLiteral("Заголовок"),
            QStringLiteral("Да\x04\x01Нет\x04\x01"),
            QStringLiteral("Внутри"),
            QStringLiteral("Рамка"),
        };
        QCOMPARE(asked(), expected);
        // "Один" has no table entry in this slot, so it was sent but stays as it is.
        QCOMPARE(radio->text(), QStringLiteral("Один"));
        QCOMPARE(open->text(), QStringLiteral("Open"));
        QCOMPARE(staticText->m_lines, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
    }

    void classNamesOfTheTable() {
        QWidget form;
        // Names go by the exact class, not by inheritance: QTextBrowser is a QTextEdit and
        // QFontComboBox a QComboBox, yet both give the empty name, as do QStackedWidget, a QFrame,
        // and TVideoPanel, a QWidget. The form owns the objects and deletes them.
        const std::pair<QObject*, const char*> rows[] = {
            {new QLabel(&form), "TLABEL"},
            {new QCheckBox(&form), "TCHECKBOX"},
            {new QRadioButton(&form), "TRADIOBUTTON"},
            {new QPushButton(&form), "TBUTTON"},
            {new QAction(&form), "TMENUITEM"},
            {new QLineEdit(&form), "TEDIT"},
            {new QPlainTextEdit(&form), "TMEMO"},
            {new QTextEdit(&form), "TMEMO"},
            {new QTextBrowser(&form), ""},
            {new QComboBox(&form), "TCOMBOBOX"},
            {new QFontComboBox(&form), ""},
            {new QGroupBox(&form), "TGROUPBOX"},
            {new QTableWidget(&form), "TSTRINGGRID"},
            {new QFileDialog(&form), "TOPENDIALOG"},
            {new QWidget(&form), "TPANEL"},
            {new QFrame(&form), "TPANEL"},
            {new QStackedWidget(&form), ""},
            {new QSlider(&form), ""},
            {new TValueSpeed(&form), "TVALUESPEED"},
            {new test::TMyStaticText(&form), "TMYSTATICTEXT"},
            {new TVideoPanel(&form), ""},
            {new QObject(&form), ""},
        };
        for (auto [object, name] : rows) {
            QCOMPARE(translatableClassName(object), QString::fromLatin1(name));
            QCOMPARE(IsTranslatableClass(object), *name != 0);
        }
        // A property the class lacks reads empty and writes nothing.
        auto* label = new QLabel(QStringLiteral("a"), &form);
        QCOMPARE(GetComponentText(label, QStringLiteral("text")), QString());
        SetComponentText(label, QStringLiteral("text"), QStringLiteral("b"));
        SetComponentText(label, QStringLiteral("nonsense"), QStringLiteral("b"));
        QCOMPARE(label->text(), QStringLiteral("a"));
        // A label's text goes by "caption" here, though Qt's own property is called "text".
        SetComponentText(label, QStringLiteral("caption"), QStringLiteral("c"));
        QCOMPARE(label->text(), QStringLiteral("c"));
    }
};

} // namespace tvx

// The .moc file included below holds the meta-object code for the Q_OBJECT classes of this .cpp;
// without it the program would not link.
QTEST_MAIN(tvx::TranslateFormTest)
#include "translate_form_test.moc"
