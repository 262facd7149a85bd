#include "toolkit/failure/box.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

#include "toolkit/application/iconname.h"
#include "toolkit/editing/shortcutkey.h"
#include "toolkit/failure/texts.h"

namespace toolkit {

namespace {

// Up to this length a message fits a box on any screen; a longer one (a
// pasted page of text quoted in full) is shown in a scrolling pane instead
// of a label that would run off the screen.
constexpr qsizetype kLongestLabelText = 1000;

// The text of a long box: all of it in a label, where a screen reader looks
// for an alert's text, broken at the edge anywhere in a word (a quoted
// amount is a single word), so that it only ever scrolls down.
class WrappedLabel : public QLabel {
 public:
  WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return TextBounds(width).height(); }
  QSize sizeHint() const override { return TextBounds(QWIDGETSIZE_MAX).size(); }
  QSize minimumSizeHint() const override {
    return {fontMetrics().averageCharWidth(), fontMetrics().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), kFlags, palette(), isEnabled(), text(),
                          foregroundRole());
  }

 private:
  static constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

  QRect TextBounds(int width) const {
    return fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), kFlags, text());
  }
};

// The pane takes the place of the box's own text label, which Qt names
// "qt_msgbox_label" (a name of Qt's, not a promise of its API). Should a Qt
// release rename it, the long text would stay in the box's label: the
// robustness test of the longest amount then fails, as it reads the text
// from the pane.
void ShowInScrollingPane(QMessageBox* box, const QString& text) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (grid == nullptr || label == nullptr) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);

  auto* pane = new QScrollArea(box);
  pane->setObjectName(QStringLiteral("failure_text"));
  pane->setWidget(new WrappedLabel(text, pane));
  pane->setWidgetResizable(true);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane->setFocusPolicy(Qt::ClickFocus);  // Enter keeps reaching OK
  pane->setMinimumSize(480, 200);
  pane->setMaximumHeight(400);
  label->hide();
  grid->addWidget(pane, row, column, rowSpan, columnSpan);
}

}  // namespace

FailureBox::FailureBox(const QString& caption, const QString& message, QWidget* owner)
    : FailureBox(caption, owner, FailureBoxText(message)) {}

FailureBox::FailureBox(const std::exception& escaped)
    : FailureBox(QStringLiteral("Application Error"), nullptr, LastResortText(escaped)) {}

FailureBox::FailureBox(const QString& caption, QWidget* owner, const QString& text)
    : QMessageBox(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, owner),
      givenText_(text) {
  // What the user typed is quoted as typed, never read as markup.
  setTextFormat(Qt::PlainText);
  const QString shown = FailureDisplayText(text);
  setText(shown);
  setWindowModality(Qt::ApplicationModal);
  toolkit::KeepClassicTitle(this);
  if (text.size() > kLongestLabelText) ShowInScrollingPane(this, shown);
  // The key events of a held key reach the focused button, or the box when
  // no button has the focus.
  installEventFilter(this);
  for (QAbstractButton* button : buttons()) button->installEventFilter(this);
}

QString FailureBox::CopyText() const {
  const QString rule = QStringLiteral("---------------------------\n");
  return rule + windowTitle() + QLatin1Char('\n') + rule + givenText_ + QLatin1Char('\n') + rule +
         QStringLiteral("OK\n") + rule;
}

bool FailureBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    lastRelease_ = {key->key(), key->timestamp()};
  } else if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The X server repeats a held key as a release and a press with one
    // time; Qt flags the pair as a repeat only when both have arrived
    // together, so a pair read apart is recognised here by its time. A key
    // without a time (Qt's accessibility bridge hands on such copies while
    // a screen reader listens) is no repeat by its time.
    const bool repeated =
        key->isAutoRepeat() || (key->timestamp() != 0 && key->key() == lastRelease_.key &&
                                key->timestamp() == lastRelease_.timestamp);
    if (repeated) return true;
  }
  return QMessageBox::eventFilter(watched, event);
}

void FailureBox::keyPressEvent(QKeyEvent* event) {
  // Ctrl+C by the key's place too, as in the fields (shortcutkey.h).
  if (ShortcutPress(*event).matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(CopyText());
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

}  // namespace toolkit

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_box.cpp"
