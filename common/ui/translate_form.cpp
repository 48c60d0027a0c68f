/*
 * Gives the forms of the program their translated texts, whether an object is a stock Qt control
 * or one of our own classes. TranslateForm sends the window title and then has walk go through the
 * object tree; translateComponent reads, translates and writes back each text of an object.
 * Reading and writing go through GetComponentText and SetComponentText, which look the class up in
 * Table and pass the call to the own-class pair (getOwn, setOwn) or the standard pair
 * (getStandard, setStandard). Values of several lines travel as one string with CR LF after each
 * line, so both sides of a pair must agree on joinLines and splitLines. Nothing is kept between
 * calls: the class name is worked out afresh each time.
 */
#include "common/ui/translate_form.h"

#include "common/translation.h"
#include "common/translation_library.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

namespace tvx {
namespace {

// One bit for each property, so that a table row can hold a set: Caption | Hint is 3, and 3 & Text
// (8) is 0, which means that the class has no text.
enum Property : unsigned {
    Caption = 1,
    Hint = 2,
    LCaption = 4,
    Text = 8,
    Title = 16,
    Filter = 32,
    HintClose = 64,
};

// The name must be in upper case, because rowOf compares exactly and ownClassName looks names up
// in upper case.
struct ClassRow {
    const char* name;
    unsigned properties;
};

// The translation table: which of the seven properties each class has.
constexpr ClassRow Table[] = {
    {"TPANEL", Caption | Hint},
    {"TRBUTTON", Caption | Hint},
    {"TBUTTON", Caption | Hint},
    {"TSPEEDBUTTON", Caption | Hint},
    {"TBITBTN", Caption | Hint},
    {"TTOOLBUTTON", Caption | Hint},
    {"TMYSTATICTEXT", Caption | Hint | LCaption},
    {"TSTATICTEXT", Caption | Hint},
    {"TMEMO", Hint | Text},
    {"TEDIT", Hint | Text},
    {"TLABEL", Caption | Hint},
    {"TMENUITEM", Caption | Hint},
    {"TOPENDIALOG", Title | Filter},
    {"TIMAGE", Hint},
    {"TTABSHEET", Caption | Hint},
    {"TCHECKBOX", Caption | Hint},
    {"TCOMBOBOX", Hint | Text},
    {"TGROUPBOX", Caption | Hint},
    {"TSTRINGGRID", Hint | Text},
    {"TTVXLABEL", Hint | Text},
    {"TZAKLADKI", Hint | HintClose},
    {"TVALUESPEED", Hint},
    {"TRADIOBUTTON", Caption | Hint},
};

// Null means that the class is unknown; an empty name matches no row, so callers may pass one on
// without a check.
const ClassRow* rowOf(const QString& className) {
    for (const ClassRow& r : Table)
        if (className == QLatin1String(r.name))
            return &r;
    return nullptr;
}

// Names are matched exactly, in lower case. An unknown name gives 0, which shares no bit with any
// row, so the callers' mask test turns it down without a case of its own.
Property propertyOf(const QString& name) {
    static const std::pair<const char*, Property> names[] = {
        {"caption", Caption}, {"hint", Hint},     {"lcaption", LCaption},   {"text", Text},
        {"title", Title},     {"filter", Filter}, {"hintclose", HintClose},
    };
    for (const auto& [n, p] : names)
        if (name == QLatin1String(n))
            return p;
    return Property(0);
}

// The order in which TranslateForm sends a component's texts.
constexpr const char* WalkOrder[] = {"caption", "lcaption", "hint",     "text",
                                     "title",   "filter",   "hintclose"};

// --- lines ---

QString joinLines(const QStringList& lines) {
    // The last line gets its CR LF too. This keeps an empty last line through a round trip: "a"
    // and "" become "a", CR LF, CR LF, which splitLines turns back into the same two lines.
    QString out;
    for (const QString& l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

// Splits at CR LF, LF or CR; a final line break adds no empty line.
QStringList splitLines(const QString& text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as a second break and
            // add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// --- object kinds ---

// The class name of one of our own components, when it is in the table.
QString ownClassName(const QObject* o) {
    QString name = QString::fromLatin1(o->metaObject()->className());
    // Reduces tvx::TValueSpeed to TVALUESPEED. Without a colon lastIndexOf gives -1, so mid starts
    // at 0 and keeps the whole name.
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1).toUpper();
    return rowOf(name) ? name : QString();
}

// A QTabWidget keeps its pages in a QStackedWidget of its own, so the tab widget is the page's
// grandparent. Null for a widget that is no page, including the pages of a stack used alone.
const QTabWidget* tabWidgetOfPage(const QWidget* w) {
    const QWidget* stack = w->parentWidget();
    if (!stack || !qobject_cast<const QStackedWidget*>(stack))
        return nullptr;
    const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(const_cast<QWidget*>(w)) >= 0 ? tabs : nullptr;
}

// The order of the tests matters, as the first match wins. Each name returned here needs a row in
// Table; without one the object would count as translatable but have no properties.
QString standardClassName(const QObject* o) {
    if (qobject_cast<const QAction*>(o))
        return QStringLiteral("TMENUITEM");
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w)
        return {};
    if (qobject_cast<const QFileDialog*>(w))
        return QStringLiteral("TOPENDIALOG");
    // Asked before the control types, since any widget can be a page: a QGroupBox put straight
    // into a tab widget is a TTABSHEET and its caption is the tab's text.
    if (tabWidgetOfPage(w))
        return QStringLiteral("TTABSHEET");
    if (qobject_cast<const QLabel*>(w))
        return QStringLiteral("TLABEL");
    if (qobject_cast<const QCheckBox*>(w))
        return QStringLiteral("TCHECKBOX");
    if (qobject_cast<const QRadioButton*>(w))
        return QStringLiteral("TRADIOBUTTON");
    if (qobject_cast<const QPushButton*>(w))
        return QStringLiteral("TBUTTON");
    if (qobject_cast<const QToolButton*>(w))
        return QStringLiteral("TTOOLBUTTON");
    if (qobject_cast<const QLineEdit*>(w))
        return QStringLiteral("TEDIT");
    if (qobject_cast<const QPlainTextEdit*>(w) ||
        (qobject_cast<const QTextEdit*>(w) && !qobject_cast<const QTextBrowser*>(w)))
        return QStringLiteral("TMEMO");
    if (qobject_cast<const QComboBox*>(w) && !qobject_cast<const QFontComboBox*>(w))
        return QStringLiteral("TCOMBOBOX");
    if (qobject_cast<const QGroupBox*>(w))
        return QStringLiteral("TGROUPBOX");
    if (qobject_cast<const QTableWidget*>(w))
        return QStringLiteral("TSTRINGGRID");
    // Compares the exact class instead of casting, because every widget would pass a cast to
    // QWidget. Subclasses without a case above therefore get no name and are not translated.
    const QMetaObject* m = w->metaObject();
    if (m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject)
        return QStringLiteral("TPANEL");
    return {};
}

// An action's own tool tip: Qt derives one from the text when none is set,
// which is no text of the form's.
QString ownToolTip(const QAction* a) {
    // The probe has the same text and icon text but no tool tip, so it answers with the one Qt
    // derives. A tool tip set by hand to that same string also counts as none.
    QAction probe;
    probe.setText(a->text());
    probe.setIconText(a->iconText());
    return a->toolTip() == probe.toolTip() ? QString() : a->toolTip();
}

// An item whose text is "-" is treated as a separator as well, so setStandard leaves its text
// alone.
bool isSeparatorItem(const QAction* a) {
    return a->isSeparator() || a->text() == QLatin1String("-");
}

// --- our own components: Q_PROPERTYs ---

const char* ownPropertyName(Property p) {
    switch (p) {
    case Caption:
        return "Caption";
    case Hint:
        return "Hint";
    case LCaption:
        return "LCaption";
    case Text:
        return "Text";
    case Title:
        return "Title";
    case Filter:
        return "Filter";
    case HintClose:
        return "HintClose";
    }
    return "";
}

// Sees only properties declared with Q_PROPERTY, not dynamic ones set on a single object.
bool hasProperty(const QObject* o, const char* name) {
    return o->metaObject()->indexOfProperty(name) >= 0;
}

// A component without a Hint property of its own falls back to the widget's tool tip; setOwn makes
// the same choice, so a hint is written where it was read. A property that is missing or holds
// another type reads as empty.
QString getOwn(const QObject* o, Property p) {
    if (p == Hint && !hasProperty(o, "Hint")) {
        const auto* w = qobject_cast<const QWidget*>(o);
        return w ? w->toolTip() : QString();
    }
    const QVariant v = o->property(ownPropertyName(p));
    if (v.typeId() == QMetaType::QStringList)
        return joinLines(v.toStringList());
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void setOwn(QObject* o, Property p, const QString& value) {
    if (p == Hint && !hasProperty(o, "Hint")) {
        if (auto* w = qobject_cast<QWidget*>(o))
            w->setToolTip(value);
        return;
    }
    const char* name = ownPropertyName(p);
    // The type of the present value decides the form of the new one: a QStringList gets the lines
    // split again, a QString the value as it is. With any other type, or no such property, nothing
    // is written.
    const QVariant v = o->property(name);
    if (v.typeId() == QMetaType::QStringList)
        o->setProperty(name, splitLines(value));
    else if (v.typeId() == QMetaType::QString)
        o->setProperty(name, value);
}

// --- standard Qt objects ---

QString getStandard(const QObject* o, const QString& cls, Property p) {
    if (const auto* a = qobject_cast<const QAction*>(o)) {
        // Only Caption and Hint get here for an action, as the TMENUITEM row has no other bits.
        if (p == Caption)
            return a->isSeparator() ? QStringLiteral("-") : a->text();
        return ownToolTip(a);
    }
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w)
        return {};
    if (cls == QLatin1String("TTABSHEET")) {
        // Not null here: standardClassName gives TTABSHEET only after this same lookup has
        // succeeded. A caller passing that class name for another widget would crash.
        const QTabWidget* tabs = tabWidgetOfPage(w);
        const int i = tabs->indexOf(const_cast<QWidget*>(w));
        return p == Caption ? tabs->tabText(i) : tabs->tabToolTip(i);
    }
    if (const auto* t = qobject_cast<const QToolButton*>(w); t && t->defaultAction())
        return {}; // the action holds the texts
    // Must stay below the tab page and default action cases, whose hints come from elsewhere.
    if (p == Hint)
        return w->toolTip();
    if (const auto* d = qobject_cast<const QFileDialog*>(w))
        return p == Title ? d->windowTitle() : d->nameFilters().join(QStringLiteral(";;"));
    if (p == Caption) {
        if (const auto* l = qobject_cast<const QLabel*>(w))
            return l->text();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            return b->text();
        if (const auto* g = qobject_cast<const QGroupBox*>(w))
            return g->title();
        // Reached by a plain panel: its row lists a caption, but a QWidget or QFrame has no text
        // to show.
        return {};
    }
    // Text
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* pt = qobject_cast<const QPlainTextEdit*>(w)) {
        const QString text = pt->toPlainText();
        // Splitting an empty string gives one empty entry, which joinLines would turn into a lone
        // CR LF. The test keeps an empty memo empty, so that it is not sent for translation.
        return text.isEmpty() ? QString() : joinLines(text.split(QLatin1Char('\n')));
    }
    if (const auto* te = qobject_cast<const QTextEdit*>(w)) {
        const QString text = te->toPlainText();
        return text.isEmpty() ? QString() : joinLines(text.split(QLatin1Char('\n')));
    }
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return joinLines(items);
    }
    if (const auto* g = qobject_cast<const QTableWidget*>(w)) {
        QStringList cells;
        // Tells a table with no header items from one whose items are blank; without it the former
        // would read as a row of bare line breaks and be sent.
        bool any = false;
        for (int col = 0; col < g->columnCount(); ++col) {
            const QTableWidgetItem* item = g->horizontalHeaderItem(col);
            any = any || item;
            // A column without an item still takes a line, which keeps line numbers equal to
            // column numbers: "A", no item, "C" reads as A, an empty line, C.
            cells << (item ? item->text() : QString());
        }
        return any ? joinLines(cells) : QString();
    }
    return {};
}

// The counterpart of getStandard, with the cases in the same order; a change to the format or
// order of one must be made in the other. The caller has already checked that the class has the
// property.
void setStandard(QObject* o, const QString& cls, Property p, const QString& value) {
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (p == Caption) {
            // getStandard reports "-" for a separator, and this test keeps a translation of that
            // mark from becoming the item's text.
            if (!isSeparatorItem(a))
                a->setText(value);
        } else {
            a->setToolTip(value);
        }
        return;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return;
    if (cls == QLatin1String("TTABSHEET")) {
        auto* tabs = const_cast<QTabWidget*>(tabWidgetOfPage(w));
        const int i = tabs->indexOf(w);
        if (p == Caption)
            tabs->setTabText(i, value);
        else
            tabs->setTabToolTip(i, value);
        return;
    }
    if (auto* t = qobject_cast<QToolButton*>(w); t && t->defaultAction())
        return;
    if (p == Hint) {
        w->setToolTip(value);
        return;
    }
    if (auto* d = qobject_cast<QFileDialog*>(w)) {
        if (p == Title)
            d->setWindowTitle(value);
        else
            d->setNameFilters(value.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
        return;
    }
    if (p == Caption) {
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(value);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(value);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(value);
        return;
    }
    // Text
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(value);
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
        // Going through splitLines drops the CR LF that joinLines put after the last line, so the
        // memo does not grow by an empty line.
        pt->setPlainText(splitLines(value).join(QLatin1Char('\n')));
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(splitLines(value).join(QLatin1Char('\n')));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Keeps slots connected to the box from taking the rewritten items for a choice by the
        // user.
        const QSignalBlocker blocker(c);
        // Rewriting the current item also changes the line edit of an editable box, so what the
        // user typed is saved here and put back at the end.
        const QString editText = c->currentText();
        const QStringList items = splitLines(value);
        // Items are renamed in place instead of cleared and added again, which would lose the
        // current index. With 3 items and 4 lines, the first three are renamed and the fourth is
        // added.
        for (int i = 0; i < items.size(); ++i) {
            if (i < c->count())
                c->setItemText(i, items[i]);
            else
                c->addItem(items[i]);
        }
        while (c->count() > items.size())
            c->removeItem(c->count() - 1);
        if (c->isEditable())
            c->setEditText(editText);
    } else if (auto* g = qobject_cast<QTableWidget*>(w)) {
        const QStringList cells = splitLines(value);
        for (int col = 0; col < g->columnCount() && col < cells.size(); ++col) {
            if (QTableWidgetItem* item = g->horizontalHeaderItem(col))
                item->setText(cells[col]);
            else if (!cells[col].isEmpty())
                g->setHorizontalHeaderItem(col, new QTableWidgetItem(cells[col]));
        }
    }
}

// --- the walk ---

// Objects that are no component of this form, with everything below them.
bool leftOut(const QObject* o) {
    // Menus and file dialogs are windows to Qt as well, so they are exempted by type.
    if (const auto* w = qobject_cast<const QWidget*>(o)) {
        if (w->isWindow() && !qobject_cast<const QMenu*>(w) && !qobject_cast<const QFileDialog*>(w))
            return true;
        if (qobject_cast<const QTabBar*>(w))
            return true;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            if (const auto* box = qobject_cast<const QDialogButtonBox*>(w->parentWidget()))
                return box->standardButton(const_cast<QAbstractButton*>(b)) !=
                       QDialogButtonBox::NoButton;
    }
    return false;
}

// Whether the objects below `o` are components too (not the inside of a control).
bool walkInside(const QObject* o) {
    // Children of our own table classes are inner parts, whose texts are reached through the
    // component's properties.
    if (!ownClassName(o).isEmpty())
        return false;
    if (qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
        qobject_cast<const QLineEdit*>(o) || qobject_cast<const QFileDialog*>(o))
        return false;
    // The children of an item view or text edit are its viewport and scroll bars, while a
    // QScrollArea holds ordinary controls of the form.
    if (qobject_cast<const QAbstractScrollArea*>(o) && !qobject_cast<const QScrollArea*>(o))
        return false;
    return true;
}

void translateComponent(QObject* o) {
    if (!IsTranslatableClass(o))
        return;
    // Caption comes before hint, so when the hint of an action is read, its derived tool tip
    // already follows the new text and ownToolTip still drops it.
    for (const char* name : WalkOrder) {
        const QString property = QLatin1String(name);
        const QString text = GetComponentText(o, property);
        if (text.isEmpty())
            continue;
        const QString translated = RestoreControlChars(TranslateText(HideControlChars(text)));
        // An unchanged text is not written back, since writing has effects of its own: a
        // QTextEdit, for one, would lose its formatting to plain text.
        if (translated != text)
            SetComponentText(o, property, translated);
    }
}

void walk(QObject* parent) {
    // A copy: writing a text may add or remove objects (combo-box items).
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        if (leftOut(child))
            continue;
        translateComponent(child);
        if (walkInside(child))
            walk(child);
    }
}

} // namespace

// Our own classes go first: one that derives from QLabel, say, must be handled through its
// properties and not as a TLABEL.
QString translatableClassName(const QObject* component) {
    if (!component)
        return {};
    const QString own = ownClassName(component);
    return own.isEmpty() ? standardClassName(component) : own;
}

bool IsTranslatableClass(const QObject* component) {
    return !translatableClassName(component).isEmpty();
}

// A null component is allowed: it has the empty class name, finds no row and reads as empty. The
// row test must come first, because the helpers below use the pointer unchecked.
QString GetComponentText(const QObject* component, const QString& propertyName) {
    const QString cls = translatableClassName(component);
    const ClassRow* row = rowOf(cls);
    const Property p = propertyOf(propertyName);
    if (!row || !(row->properties & p))
        return {};
    return ownClassName(component).isEmpty() ? getStandard(component, cls, p)
                                             : getOwn(component, p);
}

// Applies the same tests as GetComponentText, so whatever reads as empty for want of the property
// is also left unwritten.
void SetComponentText(QObject* component, const QString& propertyName, const QString& value) {
    const QString cls = translatableClassName(component);
    const ClassRow* row = rowOf(cls);
    const Property p = propertyOf(propertyName);
    if (!row || !(row->properties & p))
        return;
    if (ownClassName(component).isEmpty())
        setStandard(component, cls, p, value);
    else
        setOwn(component, p, value);
}

void TranslateForm(QWidget* form) {
    // The library's lookup with no library behind it changes no text and
    // records no miss: the walk would be work for nothing.
    if (!form || !TranslateHook || (TranslateHook == &LookupTranslation && !lookupCanTranslate()))
        return;
    const QString title = form->windowTitle();
    if (!title.isEmpty()) {
        const QString translated = RestoreControlChars(TranslateText(HideControlChars(title)));
        if (translated != title)
            form->setWindowTitle(translated);
    }
    // Starts with the children, so of the form's own texts only the window title is translated,
    // not its tool tip.
    walk(form);
}

} // namespace tvx
