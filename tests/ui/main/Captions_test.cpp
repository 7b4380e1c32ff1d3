/*
 * Checks that the main window and the network window leave room for the longest values they show
 * in use, and that screen readers get the right names and values. neededWidth works out, for each
 * kind of control, the width its text needs from the style's own metrics. expectCaptionsFit walks
 * every named captioned child of a window and compares that width with the real one. For each it
 * also checks containment in a group box and, for plain labels, a one-pixel gap to siblings. The
 * tests fill fields through the Form1Test helpers before checking, and query Qt's accessibility
 * interfaces through accessible and readText.
 */
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include "Form1Fixture.h"
#include "ui/network/TForm2.h"

namespace uitest {
namespace {

/// What a control needs, in pixels, to show its caption or text in full with its own font.
int neededWidth(const QWidget* widget) {
    // Line edit: chrome is everything around the contents rectangle, plus text margins, 2 pixels
    // per side and 1 for the caret. Example: a 100-pixel field with a 94-pixel contents rect and
    // no margins gives 6 + 0 + 4 = 10, so 60 pixels of text need 71.
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        // The field's frame, its text margins and the 2-pixel margin inside them, and the
        // caret after the text.
        QStyleOptionFrame frame;
        // The option gets the field's real rect and frame width so that subElementRect measures
        // the contents area at the field's actual size.
        frame.initFrom(field);
        frame.rect = field->rect();
        frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
        const QRect contents =
            field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
        const QMargins margins = field->textMargins();
        const int chrome = field->width() - contents.width() + margins.left() + margins.right() + 4;
        return chrome + field->fontMetrics().horizontalAdvance(field->text()) + 1;
    }
    // Button: text advance, the style's button margin on both sides, and the icon width plus 4
    // only when an icon is set. Example: 50 pixels of text with margin 6 and no icon need 62.
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin + icon;
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        // Where the style puts the title: its left edge plus the title's own width.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        // Both sub-controls are set so the style places the label as it does for a framed, titled
        // box.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        return title.left() + box->fontMetrics().horizontalAdvance(box->title()) + 1;
    }
    // For other kinds the widget's own size hint is taken as the need.
    return widget->sizeHint().width();  // labels, check boxes, radio buttons
}

/// Every control of window shows its caption in full, stays inside its group, and no label
/// reaches a neighbour (one pixel apart at least).
void expectCaptionsFit(QWidget* window) {
    // findChildren searches recursively, so controls nested inside group boxes are checked too.
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        const bool captioned = qobject_cast<QLabel*>(control) != nullptr ||
                               qobject_cast<QAbstractButton*>(control) != nullptr ||
                               qobject_cast<QLineEdit*>(control) != nullptr ||
                               qobject_cast<QGroupBox*>(control) != nullptr;
        // Free-text fields scroll like any entry field; the practice text and message wrap.
        const bool freeText = control->objectName() == QLatin1String("Edit4") &&
                              control->parentWidget()->objectName() == QLatin1String("GroupBox5");
        // Controls with an empty object name are skipped along with uncaptioned ones and the one
        // free-text field.
        if (!captioned || freeText || control->objectName().isEmpty()) continue;
        SCOPED_TRACE(control->objectName().toStdString() + " \"" +
                     control->property("text").toString().toStdString() + "\"");
        EXPECT_LE(neededWidth(control), control->width());
        // The group is simply the direct parent; containment is only checked when that parent is a
        // QGroupBox, and both rectangles are in the parent's coordinates.
        QWidget* group = control->parentWidget();
        if (qobject_cast<QGroupBox*>(group) != nullptr) {
            EXPECT_TRUE(group->rect().contains(control->geometry())) << "outside its group";
        }
        // A panel (the run strip under "Run") may lie against its neighbour.
        if (qobject_cast<QLabel*>(control) == nullptr ||
            qobject_cast<toolkit::Panel*>(control) != nullptr) {
            continue;
        }
        // Widening the label by one pixel on the right makes touching count as overlap. A label
        // spanning x 0 to 49 becomes 0 to 50, so a neighbour at x 50 fails and one at x 51 passes.
        const QRect withGap = control->geometry().adjusted(0, 0, 1, 0);
        // Only siblings under the same parent are compared, and hidden ones are skipped.
        for (QWidget* neighbour : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (neighbour == control || !neighbour->isVisibleTo(group)) continue;
            EXPECT_FALSE(withGap.intersects(neighbour->geometry()))
                << "touches " << neighbour->objectName().toStdString();
        }
    }
}

using Captions = Form1Test;

TEST_F(Captions, EveryControlOfBothWindowsShowsItsLongestValueInFull) {
    // The longest values the windows show in use: a 150000-character text read to its end,
    // a three-digit fill-in set, the largest tone, speed, spacing and sample rate.
    edit(4)->setFocus();
    // Typing 150 characters key by key makes the fill-in count beside the set three digits long.
    QTest::keyClicks(edit(4), QString(150, u'e'));
    edit(5)->assign("Char: 150000");
    edit(6)->assign("Reading nr: 150000");
    retype(1, "5000");
    retype(2, "99");
    retype(3, "999");
    retype(7, "-9");
    retype(8, "99999");
    panel(2)->setCaption("W");
    expectCaptionsFit(form.get());

    // The network window is a stack object parented to the main form and built from it; it is
    // checked the same way after its fields get their widest values.
    ui::TForm2 network(*form, *form, form.get());
    auto* address = network.findChild<QLabel*>("Label5");
    address->setText("255.255.255.255");
    // adjustSize resizes the label to its size hint for the new text, which is what neededWidth
    // then compares against.
    address->adjustSize();
    network.findChild<QLineEdit*>("Edit4")->setText("192.168.100.200");
    network.findChild<QLineEdit*>("Edit3")->setText("5001");
    network.findChild<QLineEdit*>("Edit5")->setText("5001");
    expectCaptionsFit(&network);
}

TEST_F(Captions, TheDeviceButtonsKeepTheirCommonRightEdge) {
    // right() is left plus width minus one, so both buttons must end on the same pixel column.
    EXPECT_EQ(radio(1)->geometry().right(), 82);
    EXPECT_EQ(radio(2)->geometry().right(), 82);
}

// The fill-in count keeps its top-left corner while its width grows with the number of characters
// in the set.
TEST_F(Captions, TheFillInCountGrowsWithItsCaption) {
    auto* count = find<QLabel>("Label4");
    const QPoint corner = count->pos();
    for (const int length : {9, 12, 150}) {
        SCOPED_TRACE(length);
        // retype replaces the whole set, so the count must equal the typed length.
        retype(4, QString(length, u'x'));
        EXPECT_EQ(count->text(), QString::number(length));
        EXPECT_EQ(count->pos(), corner);
        EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
    }
}

// Records a non-fatal failure when Qt has no accessibility interface for the object, and returns
// what the query gave.
QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
    if (interface == nullptr)
        ADD_FAILURE() << "not accessible: " << object->objectName().toStdString();
    return interface;
}

/// What a screen reader reads as the shown text: the value and the text interface agree.
QString readText(QObject* object) {
    QAccessibleInterface* interface = accessible(object);
    const QString value = interface->text(QAccessible::Value);
    EXPECT_NE(interface->textInterface(), nullptr);
    if (interface->textInterface() != nullptr) {
        // The text interface's text over the range 0 to -1 must equal the Value text, so both ways
        // of reading agree.
        EXPECT_EQ(interface->textInterface()->text(0, -1), value);
    }
    return value;
}

TEST_F(Captions, ScreenReadersReadTheCountAndTheCharacter_UnlessFeedbackIsHidden) {
    auto* count = find<QLabel>("Label4");
    retype(4, "abcdefghijkl");
    EXPECT_EQ(readText(count), "12");
    EXPECT_EQ(accessible(count)->text(QAccessible::Name), "Characters in the set");

    // With character feedback hidden through CheckBox2, the accessible value goes blank while the
    // panel's caption stays on screen.
    panel(2)->setCaption("k");
    EXPECT_EQ(readText(panel(2)), "k");
    EXPECT_EQ(accessible(panel(2))->text(QAccessible::Name), "Character");
    checkBox(2)->click();
    EXPECT_EQ(readText(panel(2)), "") << "hidden feedback must not be read out";
    EXPECT_EQ(panel(2)->caption(), "k") << "on screen it stays";
    checkBox(2)->click();
    EXPECT_EQ(readText(panel(2)), "k");
}

TEST_F(Captions, ScreenReadersReadTheVolumeInPercent_TopLoudest) {
    QAccessibleInterface* volume = accessible(slider());
    ASSERT_NE(volume->valueInterface(), nullptr);
    EXPECT_EQ(volume->role(), QAccessible::Slider);
    EXPECT_EQ(volume->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(volume->valueInterface()->maximumValue().toInt(), 100);
    // The pairs fit (127 − position) × 100 / 127 rounded: 120 gives 7 × 100 / 127 ≈ 5.5, read as
    // 6; 64 gives about 49.6, read as 50.
    const std::pair<int, int> positions[] = {{0, 100}, {120, 6}, {127, 0}, {64, 50}};
    for (const auto& [position, percent] : positions) {
        SCOPED_TRACE(position);
        slider()->setValue(position);
        EXPECT_EQ(volume->valueInterface()->currentValue().toInt(), percent);
        EXPECT_EQ(volume->text(QAccessible::Value), QString("%1 %").arg(percent));
    }
    // Setting 100 % through the value interface must move the slider to 0. It must also set the
    // amplitude to 127, in line with the start-up pair of position 120 and amplitude 7.
    volume->valueInterface()->setCurrentValue(100);
    EXPECT_EQ(slider()->value(), 0);
    EXPECT_EQ(state().Settings.amplitude, 127) << "a reader's change moves the real volume";
}

TEST_F(Captions, TheNetworkWindowReadsAsAWindow_WithItsTwoPortsToldApart) {
    ui::TForm2 network(*form, *form, form.get());
    QAccessibleInterface* window = accessible(&network);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Network QSO");

    QAccessibleInterface* receive = accessible(network.findChild<QLineEdit*>("Edit3"));
    QAccessibleInterface* send = accessible(network.findChild<QLineEdit*>("Edit5"));
    // Both port fields share the name, so only their descriptions can tell them apart; each must
    // be non-empty and the two must differ.
    EXPECT_EQ(receive->text(QAccessible::Name), "Port :");
    EXPECT_EQ(send->text(QAccessible::Name), "Port :");
    EXPECT_FALSE(receive->text(QAccessible::Description).isEmpty());
    EXPECT_FALSE(send->text(QAccessible::Description).isEmpty());
    EXPECT_NE(receive->text(QAccessible::Description), send->text(QAccessible::Description));
}

}  // namespace
}  // namespace uitest
