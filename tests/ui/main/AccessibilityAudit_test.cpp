// What a screen reader finds in every window of the program, read through Qt's accessibility
// interfaces from each window down: every menu item, a name and a real role for every
// control, and every text on the screen.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <map>
#include <set>

#include "Form1Fixture.h"
#include "toolkit/MessageBox.h"
#include "training/HistoryDatabase.h"
#include "ui/copycheck/CopyCheckWindow.h"
#include "ui/koch/KochCourseWindow.h"
#include "ui/network/TForm2.h"

namespace uitest {
namespace {

std::string str(const QString& text) {
    return text.toStdString();
}

// Removes every whitespace character, so shown and readable texts compare without regard to
// spacing or line breaks.
QString withoutBlanks(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

/// What the audit found wrong in one window, one line each.
class Audit {
public:
    // walk must run first: it fills m_menuItems and m_readable, which checkMenus and checkTexts
    // then read. Paths start with the window's accessible name.
    explicit Audit(QWidget* window) : m_window(window) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        if (root == nullptr) {
            m_problems.push_back("the window has no accessible interface");
            return;
        }
        walk(root, str(root->text(QAccessible::Name)), 0);
        checkMenus();
        checkTexts();
    }
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    void walk(QAccessibleInterface* node, const std::string& path, int depth) {
        // The depth limit and the set of visited interfaces stop the walk on cycles or on an
        // interface reached twice.
        if (depth > 40 || !m_seen.insert(node).second) return;
        const QAccessible::State state = node->state();
        const QString name = node->text(QAccessible::Name);
        if (node->role() == QAccessible::MenuItem) m_menuItems.insert(name);
        collectReadable(node);
        if (!state.invisible && isControl(node) && m_collectControls) {
            if (name.trimmed().isEmpty()) m_problems.push_back(path + ": a control without a name");
            // Qt's client area is what the bus calls a filler.
            const QAccessible::Role role = node->role();
            // These roles give a screen reader no idea what the control is.
            if (role == QAccessible::Client || role == QAccessible::NoRole ||
                role == QAccessible::Whitespace) {
                m_problems.push_back(path + " \"" + str(name) + "\": reads as a filler (role " +
                                     std::to_string(role) + ")");
            }
        }
        // Hidden menus are walked for their items only.
        const bool wasCollecting = m_collectControls;
        // Below an invisible node, controls are no longer checked, but menu item names are still
        // collected; the flag is restored after the children.
        if (state.invisible) m_collectControls = false;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* child = node->child(i)) {
                const QObject* object = child->object();
                // Each path step uses the object name if there is one, otherwise the accessible
                // name.
                const std::string step = object && !object->objectName().isEmpty()
                                             ? str(object->objectName())
                                             : str(child->text(QAccessible::Name));
                walk(child, path + "/" + step, depth + 1);
            }
        }
        m_collectControls = wasCollecting;
    }

    /// A control: what takes the focus, the window itself, and what the program named
    /// unless it only holds other controls (a client area, a tab widget's pages).
    bool isControl(QAccessibleInterface* node) const {
        const QObject* object = node->object();
        if (object == m_window) return true;
        // One whose focus goes to another (a tab widget's to its tab bar) is read through that.
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget && widget->focusProxy() != nullptr) return false;
        if (node->state().focusable) return true;
        // A named widget with no accessible children counts as a control; names starting "qt_"
        // belong to Qt's own widgets.
        return object && object->isWidgetType() && !object->objectName().isEmpty() &&
               !object->objectName().startsWith(QLatin1String("qt_")) && node->childCount() == 0;
    }

    void collectReadable(QAccessibleInterface* node) {
        // Stores, per object, the name, description, value and full text of the node joined
        // without whitespace; invisible nodes and nodes without an object are skipped.
        if (node->state().invisible || !node->object()) return;
        QStringList read;
        for (const QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
            read << node->text(kind);
        }
        if (QAccessibleTextInterface* text = node->textInterface()) read << text->text(0, -1);
        m_readable[node->object()] = withoutBlanks(read.join(QString()));
    }

    /// The actions of every menu of the window are menu items of the same text.
    void checkMenus() {
        for (const QMenu* menu : m_window->findChildren<QMenu*>()) {
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible()) continue;
                QString text = action->text();
                // Ampersands only mark keyboard shortcuts and are not part of the item's read
                // name, e.g. "&File" is read as "File".
                text.remove(QLatin1Char('&'));
                if (m_menuItems.count(text) == 0) {
                    m_problems.push_back("menu \"" + str(menu->title()) + "\": no menu item \"" +
                                         str(text) + "\"");
                }
            }
        }
    }

    /// Every text the window shows can be read from its control.
    void checkTexts() {
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            // Skips hidden widgets and those belonging to another top-level window, such as a
            // dialog parented to this one.
            if (!widget->isVisibleTo(m_window) || widget->window() != m_window) continue;
            const QString shown = withoutBlanks(shownText(widget));
            if (shown.isEmpty()) continue;
            // A spin box reads its field's text as its own value.
            const QWidget* reader = qobject_cast<QAbstractSpinBox*>(widget->parentWidget())
                                        ? widget->parentWidget()
                                        : widget;
            const auto readable = m_readable.find(reader);
            // The shown text only has to appear inside what is read. A label showing "k m" whose
            // name is "Characters: k m" passes, because "Characters:km" contains "km".
            if (readable == m_readable.end() || !readable->second.contains(shown)) {
                m_problems.push_back(str(widget->objectName()) + ": \"" +
                                     str(shownText(widget).left(60)) + "\" cannot be read");
            }
        }
    }

    static QString shownText(const QWidget* widget) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const bool rich =
                label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            // Rich text is reduced to plain text first, so "k <b><u>m</u></b>" is compared as "k
            // m".
            return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                        : label->text();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            return QString(button->text()).remove(QLatin1Char('&'));
        }
        if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
        if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
            return edit->toPlainText();
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->toPlainText();
        return {};
    }

    QWidget* m_window;
    std::vector<std::string> m_problems;
    std::set<QAccessibleInterface*> m_seen;
    std::set<QString> m_menuItems;
    std::map<const QObject*, QString> m_readable;
    bool m_collectControls = true;
};

// Joins the problems one per line; an empty result means the window passed, and a failing
// EXPECT_EQ prints every line.
std::string report(const Audit& audit) {
    std::string lines;
    for (const std::string& problem : audit.problems()) lines += problem + "\n";
    return lines;
}

class AccessibilityAudit : public Form1Test {
public:
    void SetUp() override {
        // A history file of the test's own, damaged, so that the copy check shows its message.
        ASSERT_TRUE(m_data.isValid());
        // Points the data directory at the temporary one before Form1Test::SetUp, so defaultPath
        // resolves there. The file is filled with 4096 'x' bytes, so the copy check reports it as
        // unusable.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        const QString history = training::HistoryDatabase::defaultPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(history).path()));
        QFile damaged(history);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        Form1Test::SetUp();
    }

    // Returns null if the action did not create the named window; the caller's ASSERT_NE then
    // reports it under that window's title.
    QWidget* open(const char* action, const char* window) {
        find<QAction>(action)->trigger();
        auto* opened = form->findChild<QWidget*>(window);
        if (opened != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(opened));
        }
        return opened;
    }

private:
    QTemporaryDir m_data;
};

TEST_F(AccessibilityAudit, EveryWindowReadsWhole) {
    typeText("paris");
    ui::TForm2 network(*form, *form, form.get());
    // Detached at the end of the test, before the local network window goes out of scope.
    form->attachNetworkWindow(&network, &network);
    find<QAction>("ools1")->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&network));
    const std::pair<const char*, QWidget*> windows[] = {
        {"main", form.get()},
        {"Network QSO", &network},
        {"Copy check", open("Copycheck1", "CopyCheckWindow")},
        {"Koch course", open("Kochcourse1", "KochCourseWindow")},
        {"Speed drill", open("Speeddrill1", "SpeedDrillWindow")},
        {"Band conditions", open("Bandconditions1", "BandConditionsWindow")},
        {"Class", open("Class1", "ClassWindow")},
        {"Manual", open("Manual1", "ManualWindow")},
    };
    for (const auto& [title, window] : windows) {
        SCOPED_TRACE(title);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(report(Audit(window)), "");
    }
    {
        SCOPED_TRACE("Speed drill, History");
        auto* drill = form->findChild<QWidget*>("SpeedDrillWindow");
        // The History tab is hidden until selected, and hidden widgets are skipped, so it is
        // audited separately.
        drill->findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
        EXPECT_TRUE(drill->findChild<QWidget*>("historyChart")->isVisible());
        EXPECT_EQ(report(Audit(drill)), "");
    }
    {
        SCOPED_TRACE("Class, as a learner");
        auto* classWindow = form->findChild<QWidget*>("ClassWindow");
        // Choosing the second role reveals the display name field, which needs its own audit.
        classWindow->findChild<QComboBox*>("role")->setCurrentIndex(1);
        EXPECT_TRUE(classWindow->findChild<QWidget*>("displayName")->isVisible());
        EXPECT_EQ(report(Audit(classWindow)), "");
    }
    {
        SCOPED_TRACE("Manual, searching for what it does not hold");
        auto* manual = form->findChild<QWidget*>("ManualWindow");
        // The manual must be the active window for Ctrl+F to open its find field.
        QApplication::setActiveWindow(manual);
        ASSERT_TRUE(QTest::qWaitForWindowActive(manual));
        QTest::keyClick(manual->findChild<QWidget*>("manualText"), Qt::Key_F, Qt::ControlModifier);
        auto* field = manual->findChild<QLineEdit*>("find");
        ASSERT_TRUE(field->isVisible());
        QTest::keyClicks(field, "zebra");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(manual->findChild<QLabel*>("findMessage")->text().isEmpty());
        EXPECT_EQ(report(Audit(manual)), "");
    }
    // Confirms the damaged-history message was really on screen, so the copy check audit above
    // covered it.
    const auto* message =
        form->findChild<QWidget*>("CopyCheckWindow")->findChild<QLabel*>("storeMessage");
    EXPECT_TRUE(message->isVisible() && message->text().contains("could not be used"))
        << "the damaged history is reported, so its message was audited";
    form->attachNetworkWindow(nullptr, nullptr);
}

TEST_F(AccessibilityAudit, TheAboutBoxReadsWhole) {
    // The real box, modal: audited while it waits, then closed.
    toolkit::setMessageReporter(nullptr);
    std::string problems = "the box did not open";
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            problems = report(Audit(box));
            box->accept();
        }
    });
    find<QAction>("AboutDravelkine1")->trigger();
    toolkit::setMessageReporter(&dialogs);
    EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace uitest
