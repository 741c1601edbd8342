#include "options/main_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "options/app.h"
#include "options/qt_support.h"
#include "platform/registry.h"
#include "options/text_entry_form.h"

namespace options {

using settings::Group;
using settings::GroupMember;
using settings::Option;
using settings::OptionTable;

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toStdString(); }
}  // namespace

// --- controls by name ------------------------------------------------------

template <typename W>
W* WidgetControls::find(std::string_view name) const {
  return root_.findChild<W*>(q(name));
}

struct WidgetControls::Setting {
  Setting(WidgetControls& c, std::string_view name) : controls(c) {
    controls.setting_ = true;
    if (auto it = controls.changed_.find(name); it != controls.changed_.end()) controls.changed_.erase(it);
  }
  ~Setting() { controls.setting_ = false; }
  WidgetControls& controls;
};

bool WidgetControls::changedByUser(std::string_view name) const { return changed_.find(name) != changed_.end(); }

void WidgetControls::watchChanges(const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    auto mark = [this, key = std::string(name)] {
      if (!setting_) changed_.insert(key);
    };
    if (auto* s = find<QSpinBox>(name)) QObject::connect(s, &QSpinBox::textChanged, &root_, mark);
    else if (auto* c = find<QComboBox>(name)) QObject::connect(c, &QComboBox::currentIndexChanged, &root_, mark);
    else if (auto* b = find<QCheckBox>(name)) QObject::connect(b, &QCheckBox::toggled, &root_, mark);
    else if (auto* m = find<QPlainTextEdit>(name)) QObject::connect(m, &QPlainTextEdit::textChanged, &root_, mark);
    else if (auto* e = find<QLineEdit>(name)) QObject::connect(e, &QLineEdit::textChanged, &root_, mark);
    else if (auto* g = find<QGroupBox>(name))
      if (auto* buttons = g->findChild<QButtonGroup*>())
        QObject::connect(buttons, &QButtonGroup::idToggled, &root_, mark);
  }
}

std::string WidgetControls::spinText(std::string_view name) const {
  auto* s = find<QSpinBox>(name);
  return s ? utf8(s->cleanText()) : std::string();
}

void WidgetControls::setSpinValue(std::string_view name, std::int32_t value) {
  Setting setting(*this, name);
  if (auto* s = find<QSpinBox>(name)) s->setValue(value);
}

int WidgetControls::itemIndex(std::string_view name) const {
  if (auto* c = find<QComboBox>(name)) return c->currentIndex();
  if (auto* g = find<QGroupBox>(name))
    if (auto* buttons = g->findChild<QButtonGroup*>()) return buttons->checkedId();
  return -1;
}

void WidgetControls::setItemIndex(std::string_view name, int index) {
  Setting setting(*this, name);
  if (auto* c = find<QComboBox>(name)) {
    c->setCurrentIndex(index < c->count() ? index : -1);
    return;
  }
  if (auto* g = find<QGroupBox>(name))
    if (auto* buttons = g->findChild<QButtonGroup*>()) {
      if (auto* b = buttons->button(index)) {
        b->setChecked(true);
      } else if (auto* checkedButton = buttons->checkedButton()) {
        buttons->setExclusive(false);
        checkedButton->setChecked(false);
        buttons->setExclusive(true);
      }
    }
}

bool WidgetControls::checked(std::string_view name) const {
  auto* c = find<QCheckBox>(name);
  return c && c->isChecked();
}

void WidgetControls::setChecked(std::string_view name, bool on) {
  Setting setting(*this, name);
  if (auto* c = find<QCheckBox>(name)) c->setChecked(on);
}

std::vector<std::string> WidgetControls::lines(std::string_view name) const {
  std::vector<std::string> out;
  auto* m = find<QPlainTextEdit>(name);
  if (!m) return out;
  // As a memo's lines: a line break ends a line, so a text ending in one
  // has no further, empty line.
  QStringList parts = m->toPlainText().split('\n');
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  for (const auto& p : parts) out.push_back(utf8(p));
  return out;
}

void WidgetControls::setLines(std::string_view name, const std::vector<std::string>& lines) {
  Setting setting(*this, name);
  auto* m = find<QPlainTextEdit>(name);
  if (!m) return;
  // Every line ends in a line break, so that an empty last line stays one.
  QString text;
  for (const auto& l : lines) text += q(l) + '\n';
  m->setPlainText(text);
}

std::string WidgetControls::text(std::string_view name) const {
  auto* e = find<QLineEdit>(name);
  return e ? utf8(e->text()) : std::string();
}

void WidgetControls::setText(std::string_view name, std::string_view text) {
  Setting setting(*this, name);
  if (auto* e = find<QLineEdit>(name)) e->setText(q(text));
}

// --- Save Options ------------------------------------------------------------

TSaveOptionAsForm::TSaveOptionAsForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Save Options");
  setFixedSize(309, 150);
  auto* label = new QLabel("Save Current Quillomate Options as:", this);
  label->move(16, 16);
  OptionName = new QLineEdit(this);
  OptionName->setObjectName("OptionName");
  OptionName->setGeometry(17, 35, 264, 21);
  OkButton = new QPushButton("&Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(110, 72, 75, 25);
  OkButton->setDefault(true);
  OkButton->setEnabled(false);
  Button2 = new QPushButton("&Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(206, 72, 75, 25);
  NameProblem = new QLabel(this);
  NameProblem->setObjectName("NameProblem");
  NameProblem->setGeometry(17, 104, 275, 40);
  NameProblem->setWordWrap(true);
  NameProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  NameProblem->setStyleSheet("color: #b00000;");
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(OptionName, &QLineEdit::textChanged, this, [this] { OptionNameChange(); });
  OptionName->setFocus();
}

void TSaveOptionAsForm::OptionNameChange() {
  // The limit is in bytes, which a length in characters cannot hold: a
  // longer text is cut on a character boundary.
  std::string name = utf8(OptionName->text());
  std::size_t limit = maxProfileNameLength();
  if (name.size() > limit) {
    std::size_t cut = startWithin(name, limit).size();
    int cursor = OptionName->cursorPosition();
    {
      QSignalBlocker block(OptionName);
      OptionName->setText(q(name.substr(0, cut)));
    }
    OptionName->setCursorPosition(std::min(cursor, static_cast<int>(OptionName->text().size())));
    name.resize(cut);
    NameProblem->setText(q("The name was cut at " + std::to_string(limit) +
                           " bytes, the most a profile name can hold (a letter such as \u00e9 takes two)."));
  } else {
    std::string why = profileNameProblem(name);
    // An empty field needs no words.
    NameProblem->setText(why.empty() || name.empty() ? QString() : q("This name cannot be used: " + why + "."));
  }
  OkButton->setEnabled(profileNameAcceptable(name));
}

// --- the pages ---------------------------------------------------------------

namespace {

QString defaultMemberLabel(GroupMember m) {
  switch (m) {
    case settings::BeginOption:
    case settings::BeginKeyword:
      return "Begin Keyword:";
    case settings::EndOption:
    case settings::EndKeyword:
      return "End Keyword:";
    case settings::SingleLineOption:
    case settings::SingleLine:
      return "Single Line of Code:";
    case settings::Block:
      return "Block of Code:";
    default:
      return {};
  }
}

// The last part of an option's path, as its label.
QString pathLabel(Option id) {
  std::string_view path = OptionTable::option(id).path;
  return q(path.substr(path.find_last_of('\\') + 1));
}

QLabel* wrapped(const char* text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  return l;
}

QSpinBox* makeSpin(QWidget* parent, std::string_view name, settings::Range range) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(q(name));
  if (range.bounded()) s->setRange(range.low, range.high);
  else s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return s;
}

QComboBox* makeCombo(QWidget* parent, std::string_view name, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(q(name));
  for (const auto& i : items) c->addItem(q(i));
  // Long entries must not widen the page beyond the notebook.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(12);
  return c;
}

// One page: group boxes stacked from the top.
class Page {
 public:
  explicit Page(QWidget* page) : layout_(new QVBoxLayout(page)), page_(page) {
    // The notebook already sits inside the panel's margin.
    layout_->setContentsMargins(2, 2, 2, 2);
  }
  ~Page() { layout_->addStretch(); }
  Page& group(const QString& title, bool hidden = false) {
    current_ = new QGroupBox(title, page_);
    form_ = new QFormLayout(current_);
    form_->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout_->addWidget(current_);
    current_->setVisible(!hidden);
    return *this;
  }
  // A single value, with its own label or the last part of its path.
  Page& value(Option id, QString label = {}, bool hidden = false) {
    const auto& o = OptionTable::option(id);
    if (label.isEmpty()) label = pathLabel(id) + (o.kind == settings::Kind::Boolean ? "" : ":");
    QWidget* w = nullptr;
    switch (o.kind) {
      case settings::Kind::Integer:
        w = makeSpin(current_, controlName(id), o.range);
        break;
      case settings::Kind::Boolean:
        w = new QCheckBox(label, current_);
        w->setObjectName(q(controlName(id)));
        break;
      case settings::Kind::ListChoice:
        w = makeCombo(current_, controlName(id), OptionTable::listTexts(o.list));
        break;
      case settings::Kind::LineList:
        w = new QPlainTextEdit(current_);
        w->setObjectName(q(controlName(id)));
        break;
    }
    add(label, w, o.kind == settings::Kind::Boolean, hidden || o.hidden);
    return *this;
  }
  // A run of consecutive values, each with its own label.
  Page& run(Option first, Option last) {
    for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) value(static_cast<Option>(i));
    return *this;
  }
  // The members of a group with a control, options or indents.
  Page& members(Group g, bool options) {
    const auto& info = OptionTable::group(g);
    for (int m = 0; m < settings::kGroupMemberCount; ++m) {
      auto member = static_cast<GroupMember>(m);
      std::string_view name = memberControlName(g, member);
      bool isOption = OptionTable::memberKind(member) == settings::Kind::ListChoice;
      if (name.empty() || isOption != options) continue;
      QString label = info.members[m].label.empty() ? defaultMemberLabel(member) : q(info.members[m].label);
      QWidget* w = isOption ? static_cast<QWidget*>(makeCombo(
                                  current_, name, OptionTable::listTexts(info.members[m].list, info.word)))
                            : makeSpin(current_, name, settings::kMemberSpinRange);
      add(label, w, false, false);
    }
    return *this;
  }
  Page& widget(const QString& label, QWidget* w, bool hidden = false) {
    w->setParent(current_);
    add(label, w, label.isEmpty(), hidden);
    return *this;
  }
  QGroupBox* current() const { return current_; }

 private:
  void add(const QString& label, QWidget* w, bool fullRow, bool hidden) {
    if (fullRow) form_->addRow(w);
    else form_->addRow(label, w);
    if (hidden) form_->setRowVisible(w, false);
  }
  QVBoxLayout* layout_;
  QWidget* page_;
  QGroupBox* current_ = nullptr;
  QFormLayout* form_ = nullptr;
};

// The comma and colon spacing of a declaration section: three values each.
void colonCommaSpacing(Page& p, Option comma, Option colon) {
  auto next = [](Option o, int n) { return static_cast<Option>(static_cast<int>(o) + n); };
  p.group("Colon/Comma Spacing")
      .value(comma, "Modify Comma Spacing")
      .value(next(comma, 1), "Spaces Before Comma:")
      .value(next(comma, 2), "Spaces After Comma:")
      .value(colon, "Modify Colon Spacing")
      .value(next(colon, 1), "Spaces Before Colon:")
      .value(next(colon, 2), "Spaces After Colon:");
}

// The pages of one indent group: its line moving, its indents and, for a
// statement with an expression, the hidden parenthesis box.
struct GroupPage {
  int page;
  Group group;
  const char* moving;
  const char* indent;
  std::optional<Option> enclose;
};
const GroupPage kGroupPages[] = {
    {5, Group::Begin, "Line Moving", "Indent Level Relative To BEGIN Statement", {}},
    {7, Group::Else, "Line Moving", "Indent Level Relative To ELSE Statement", {}},
    {8, Group::While, "Line Moving", "Indent Level Relative To WHILE Statement", Option::WhileEncloseExpression},
    {9, Group::Case, "Line Moving Options:", "Indent Level Relative To CASE Statement",
     Option::CaseEncloseExpression},
    {10, Group::CaseConstants, "Inside a CASE CONSTANT", "Indent Level Relative To CASE CONSTANT", {}},
    {11, Group::CaseElse, "Inside a CASE ELSE", "Indent Level Relative To CASE ELSE", {}},
    {13, Group::For, "Line Moving", "Indent Level Relative To FOR Statement", Option::ForEncloseExpression},
    {14, Group::Repeat, "Line Moving", "Indent Level Relative To REPEAT Statement", Option::RepeatEncloseExpression},
    {15, Group::With, "Line Moving", "Indent Level Relative To WITH Statement", Option::WithEncloseExpression},
};

}  // namespace

void TForm1::buildPages() {
  using O = Option;
  auto page = [this](int n) { return static_cast<QScrollArea*>(Notebook->widget(n))->widget(); };

  {  // 0 General
    Page p(page(0));
    p.group("Formatting Profiles");
    settingsCmbo = new QComboBox;
    settingsCmbo->setObjectName("settingsCmbo");
    settingsCmbo->setFixedWidth(129);
    SaveAsButton = new QPushButton("Sa&ve As...");
    SaveAsButton->setObjectName("SaveAsButton");
    DeleteButton = new QPushButton("&Delete");
    DeleteButton->setObjectName("DeleteButton");
    // As wide as their captions, so the row fits beside the 129-pixel list.
    for (auto* b : {SaveAsButton, DeleteButton}) {
      b->setFont(Notebook->font());
      b->setFixedWidth(captionWidth(*b));
    }
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(settingsCmbo);
    h->addWidget(SaveAsButton);
    h->addWidget(DeleteButton);
    h->addStretch();
    p.widget("", row);
    p.group("").value(O::KeywordConversion, "&Keyword Conversion:");
    p.group("Indentation").value(O::IndentCharsPerIndent, "Indent Characters/Indent:");
    auto* radio = new QGroupBox("Indent Character");
    radio->setObjectName(q(controlName(O::IndentCharacter)));
    auto* buttons = new QButtonGroup(radio);
    auto* v = new QVBoxLayout(radio);
    int id = 0;
    for (const auto& t : OptionTable::listTexts(settings::ValueList::IndentCharacter)) {
      auto* b = new QRadioButton(q(t), radio);
      buttons->addButton(b, id++);
      v->addWidget(b);
    }
    p.widget("", radio);
    radio->setVisible(false);
    for (auto [o, text] : {std::pair{O::PreserveVariableCase, "Preserve Case of Variable Names"},
                           std::pair{O::SpaceAfterEveryOperator, "Space After Every Operator"},
                           std::pair{O::SpaceBeforeEveryOperator, "Space Before Every Operator"}}) {
      p.value(o, text);
      p.current()->findChild<QWidget*>(q(controlName(o)))->setEnabled(false);
    }
  }
  {  // 1 General-IDEOptions
    Page p(page(1));
    p.group("");
    auto* undo = new QCheckBox("Allow Undo After Ravarade");
    undo->setObjectName(q(kIdeAllowUndo));
    p.widget("", undo);
    p.group("Menu Shortcut Keys");
    for (auto [name, label] : {std::pair{kIdeRavaradeShortCut, "Ravarade:"},
                               std::pair{kIdeOptionShortCut, "Quillomate Options:"},
                               std::pair{kIdeEnhancementShortCut, "Quillomate Enhancement:"},
                               std::pair{kIdeBugShortCut, "Quillomate Bug Report:"}}) {
      auto* edit = new QLineEdit;
      edit->setObjectName(q(name));
      edit->installEventFilter(this);
      p.widget(label, edit);
    }
    p.group("");
    p.widget("", wrapped("Enhancement/Bug Reporting - Mail Integration:"));
    p.widget("", makeCombo(nullptr, kIdeMailIntegration,
                           OptionTable::listTexts(settings::ValueList::MailIntegration)));
    p.widget("", wrapped("(You Must Restart Delphi for these to take effect.)"));
  }
  {  // 2 General-Comments: hidden
    Page p(page(2));
    p.group("", true).value(O::UsePrgHeaderComment, "Insert comment at top of code:").value(O::PrgHeaderComment);
  }
  {  // 4 Construct-Assignment
    Page p(page(4));
    p.group("Line Up Options").run(O::AssignmentLineUp, O::AssignmentBlanksStop);
    p.group("Operator Spacing").run(O::AssignmentModifySpacing, O::AssignmentSpacesAfter);
  }
  for (const auto& g : kGroupPages) {
    Page p(page(g.page));
    p.group(g.moving).members(g.group, true);
    p.group(g.indent).members(g.group, false);
    if (g.enclose) p.group("", true).value(*g.enclose, "Enclose Expression Inside Parenthesis");
  }
  {  // 6 Construct-If
    Page p(page(6));
    p.group("Line Moving").members(Group::If, true).value(O::IfElseOption, "Else Keyword:");
    p.group("Indent Level Relative To IF Statement").members(Group::If, false).value(O::IfElse, "Else Keyword:");
    p.group("", true).value(O::IfEncloseExpression, "Enclose Expression Inside Parenthesis");
  }
  {  // 16 Construct-Procedure: nothing here is loaded or saved
    Page p(page(16));
    p.group("", true).widget("", new QLabel("THESE OPTIONS ARE NOT IMPLEMENTED YET"));
    p.group("Blank Lines following end of Procedure", true).widget("", new QSpinBox);
  }
  {  // 22 Segments-Uses
    Page p(page(22));
    p.group("Indent Level Relative To Enclosing Section")
        .value(O::UsesKeywordIndent, "Uses Keyword:")
        .value(O::UsesDeclarationIndent, "Declarations:");
    p.group("Line Moving").members(Group::Uses, true);
    p.widget("Units Listed:", new QListWidget, true);
    p.group("Comma Spacing").run(O::UsesCommaModifySpacing, O::UsesCommaSpacesAfter);
  }
  {  // 27 Variables-Type
    Page p(page(27));
    p.group("Indent Level Relative To Enclosing Construct")
        .value(O::TypeKeywordIndent, "Type Keyword:")
        .value(O::TypeDeclarationIndent, "Declarations:");
    p.group("Line Moving").members(Group::Type, true);
  }
  {  // 28 Variables-Var
    Page p(page(28));
    p.group("Indent Level Relative To Enclosing Construct")
        .value(O::VarKeywordIndent, "Var Keyword:")
        .value(O::VarDeclarationIndent, "Declarations:");
    p.group("Var Keyword:").members(Group::Var, true);
    p.group("Line Up Options").run(O::VarLineUpColons, O::VarBlanksStop);
    colonCommaSpacing(p, O::VarCommaModifySpacing, O::VarColonModifySpacing);
  }
  {  // 29 Variables-Record
    Page p(page(29));
    p.group("Indent Level Relative To Type Section")
        .value(O::RecordKeywordIndent, "Record Keyword:")
        .value(O::RecordDeclarationIndent, "Declarations:");
    p.group("Line Up Options").run(O::RecordLineUpColons, O::RecordBlanksStop);
    p.group("Colon Spacing").run(O::RecordColonModifySpacing, O::RecordColonSpacesAfter);
  }
  {  // 30 Variables-Class
    Page p(page(30));
    p.group("Indent Level Relative To Enclosing CLASS")
        .value(O::ClassDeclarationIndent, "Declarations:")
        .value(O::ClassScopeIndent, "Scope Keywords:")
        .value(O::ClassKeywordEndIndent, "End Keyword:");
    p.group("Line Up Options").run(O::ClassLineUpColons, O::ClassBlanksStop);
    colonCommaSpacing(p, O::ClassCommaModifySpacing, O::ClassColonModifySpacing);
  }
  {  // 33 Variables-Const
    Page p(page(33));
    p.group("Indent Level Relative To Enclosing Section")
        .value(O::ConstKeywordIndent, "Const Keyword:")
        .value(O::ConstDeclarationIndent, "Declarations:");
    p.group("Const Keyword:").members(Group::Const, true);
    p.group("Line Up Options").run(O::ConstLineUpEquals, O::ConstBlanksStop);
    p.group("Equal Operator Spacing").run(O::ConstEqualModifySpacing, O::ConstEqualSpacesAfter);
  }
}

void TForm1::buildTree() {
  // Every node shows a closed folder, and an open one while it is selected.
  QIcon folder(style()->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16));
  folder.addPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
  std::vector<QTreeWidgetItem*> items;
  for (const auto& node : categoryTree()) {
    QTreeWidgetItem* item = node.parent < 0 ? new QTreeWidgetItem(TreeView)
                                            : new QTreeWidgetItem(items[static_cast<std::size_t>(node.parent)]);
    item->setText(0, q(node.text));
    item->setIcon(0, folder);
    item->setData(0, Qt::UserRole, node.page);
    items.push_back(item);
  }
  TreeView->expandAll();
}

namespace {

// The area a window at `where` must lie within: the available part of the
// screen under its centre (of the window's own screen when none is), less
// the window's frame where that is known.
std::optional<ScreenRect> availableArea(const QWidget& window, const QRect& where) {
  QScreen* screen = QGuiApplication::screenAt(where.center());
  if (!screen) screen = window.screen();
  if (!screen) return std::nullopt;
  QRect a = screen->availableGeometry();
  QRect frame = window.frameGeometry(), inner = window.geometry();
  a.adjust(inner.left() - frame.left(), inner.top() - frame.top(), inner.right() - frame.right(),
           inner.bottom() - frame.bottom());
  return ScreenRect{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
}

// A stored placement, with the size the window can take, kept on a screen:
// one stored at another resolution or scale may lie off every screen.
WindowPlacement onScreen(const QWidget& window, WindowPlacement p) {
  using W = WindowPlacement;
  // In 64 bits: the stored numbers may be anything.
  auto extent = [](std::int32_t low, std::int32_t high) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{high} - low, 0, INT32_MAX));
  };
  QSize size = QSize(extent(p[W::NormPosLeft], p[W::NormPosRight]), extent(p[W::NormPosTop], p[W::NormPosBottom]))
                   .boundedTo(window.maximumSize())
                   .expandedTo(window.minimumSize());
  p[W::NormPosLeft] = std::min(p[W::NormPosLeft], INT32_MAX - size.width());
  p[W::NormPosTop] = std::min(p[W::NormPosTop], INT32_MAX - size.height());
  QRect where(p[W::NormPosLeft], p[W::NormPosTop], size.width(), size.height());
  p[W::NormPosRight] = where.left() + size.width();
  p[W::NormPosBottom] = where.top() + size.height();
  auto area = availableArea(window, where);
  return area ? keptWithin(p, *area) : p;
}

}  // namespace

// --- the window ----------------------------------------------------------------

TForm1::TForm1(ReportServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      controls_(*this) {
  setWindowTitle("Quillomate Options");
  setFixedSize(533, 488);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);

  TreeView = new QTreeWidget(this);
  TreeView->setObjectName("TreeView");
  TreeView->setGeometry(8, 8, 161, 433);
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(19);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(176, 8, 337, 433);
  Notebook = new QStackedWidget(panel);
  Notebook->setObjectName("Notebook");
  Notebook->setGeometry(4, 8, 328, 417);
  for (int n = 0; n < kPageCount; ++n) {
    // The page scrolls where this platform's controls need more room than
    // the notebook has.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(q(pageCaption(n)));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new QWidget);
    Notebook->addWidget(scroll);
  }
  // The pages' controls in the regular weight, so that they fit the notebook.
  QFont regular = Notebook->font();
  regular.setBold(false);
  Notebook->setFont(regular);
  buildPages();
  std::vector<std::string_view> watched = profileControlNames();
  watched.insert(watched.end(), {kIdeAllowUndo, kIdeRavaradeShortCut, kIdeOptionShortCut, kIdeEnhancementShortCut,
                                 kIdeBugShortCut, kIdeMailIntegration});
  controls_.watchChanges(watched);

  OkButton = new QPushButton("&Exit", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  ApplyButton = new QPushButton("&Apply", this);
  ApplyButton->setObjectName("ApplyButton");
  Button1 = new QPushButton("Report &Bug", this);
  Button1->setObjectName("Button1");
  Button3 = new QPushButton("Request &Enhancement", this);
  Button3->setObjectName("Button3");
  placeButtonRow({{OkButton, 100, 75}, {ApplyButton, 188, 75}, {Button1, 272, 91}, {Button3, 376, 145}}, 456, 25);
  setTabOrder(OkButton, ApplyButton);
  setTabOrder(ApplyButton, Button1);
  setTabOrder(Button1, Button3);
  setTabOrder(Button3, TreeView);

  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
  // Any change of the shown profile, by mouse, arrow keys, a typed letter
  // or the wheel, switches to it; the list's own refills are not changes.
  // After the list has finished with the event that changed it.
  connect(settingsCmbo, &QComboBox::currentIndexChanged, this,
          [this] { QTimer::singleShot(0, this, [this] { settingsCmboChange(); }); });
  connect(SaveAsButton, &QPushButton::clicked, this, [this] { SaveAsButtonClick(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  // Centred on the screen when first shown, its top-left corner on it even
  // where the screen is smaller; a stored placement overrides it.
  if (QScreen* screen = this->screen()) {
    QRect centred = rect().translated(screen->availableGeometry().center() - rect().center());
    if (auto area = availableArea(*this, centred)) {
      ScreenRect r = keptWithin(
          ScreenRect{centred.left(), centred.top(), centred.left() + width(), centred.top() + height()}, *area);
      centred.moveTopLeft(QPoint(r.left, r.top));
    }
    move(centred.topLeft());
  }

  // Between the panes and the buttons: shown while the values on screen are
  // not the stored ones.
  storeNote_ = new QLabel(kNotStoredNote, this);
  storeNote_->setObjectName("StoreNote");
  storeNote_->setGeometry(8, 441, 517, 15);
  storeNote_->setStyleSheet("color: #b00000;");
  QFont small = storeNote_->font();
  if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.85);
  storeNote_->setFont(small);

  buildTree();
  bool stored = store_.openAtStart();
  logic_ = std::make_unique<OptionsDialog>(controls_);
  logic_->profileListChanged = [this] { showProfileCombo(); };
  if (logic_->NewPreferences.limitsAssigned()) applyMinMaxInfo(*this, logic_->NewPreferences.MinMaxInfo());
  guarded([this] {
    logic_->FormCreate([this] {
      TreeView->setCurrentItem(TreeView->topLevelItem(0));
      Notebook->setCurrentIndex(0);
    });
  });
  showProfileCombo();
  storeNote_->setVisible(!stored);
  if (!stored) showMessage(store_.startMessage());
}

TForm1::~TForm1() = default;

template <typename F>
void TForm1::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    showException(e);
  }
}

template <typename F>
void TForm1::storeAction(F&& f) {
  guarded([&] {
    if (!store_.readyToWrite([this] { reloadFromStore(); })) return;
    if (std::string why = f(); !why.empty()) showMessage(nothingSavedMessage(why));
  });
  // What the dialog shows: the stored state once the action was kept, as
  // before it otherwise.
  showProfileCombo();
}

void TForm1::reloadFromStore() {
  logic_->Preferences.Loaded();
  logic_->NewPreferences.Loaded();
  storeNote_->hide();
  guarded([this] { logic_->FormCreate({}); });
  showProfileCombo();
}

void TForm1::showProfileCombo() {
  const auto& box = logic_->settingsCmbo;
  QSignalBlocker block(settingsCmbo);
  settingsCmbo->clear();
  for (const auto& name : box.items) settingsCmbo->addItem(q(name));
  settingsCmbo->setCurrentIndex(box.itemIndex);
  // With nothing chosen the list keeps showing its last text.
  settingsCmbo->setPlaceholderText(box.itemIndex < 0 ? q(box.text) : QString());
  DeleteButton->setEnabled(logic_->DeleteButtonEnabled);
}

void TForm1::TreeViewChange() {
  if (auto* item = TreeView->currentItem()) Notebook->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
}

void TForm1::settingsCmboChange() {
  int shown = settingsCmbo->currentIndex();
  if (shown < 0 || shown == logic_->settingsCmbo.itemIndex) return;
  storeAction([&] { return logic_->settingsCmboChange(shown); });
}

void TForm1::SaveAsButtonClick() {
  TSaveOptionAsForm form(this);
  if (form.exec() != QDialog::Accepted) return;
  storeAction([&] { return logic_->SaveAs(utf8(form.OptionName->text())); });
}

void TForm1::DeleteButtonClick() {
  storeAction([this] { return logic_->DeleteButtonClick(); });
}

void TForm1::ApplyButtonClick() {
  storeAction([this] { return logic_->ApplyButtonClick(); });
}

void TForm1::OkButtonClick() {
  // The profile name is recorded only when the dialog shows the stored
  // profiles; the window closes whatever happens.
  if (store_.loaded())
    guarded([this] {
      if (std::string why = logic_->OkButtonClick(); !why.empty()) {
        showMessage(nothingSavedMessage(why));
        closeSaid_ = true;
      }
    });
  close();
}

void TForm1::Button1Click() {
  guarded([this] {
    TTextEntryForm form(services_, this);
    form.SendBugReport();
  });
}

void TForm1::Button3Click() {
  guarded([this] {
    TTextEntryForm form(services_, this);
    form.SendEnhancementRequest();
  });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Esc presses Apply, as the dialog's cancel button.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    ApplyButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The placement is saved when it can be; otherwise that is said once (not
  // again when Exit has just said that the database failed), and the window
  // closes all the same.
  if (!closeSaid_) {
    std::string why;
    try {
      if (!store_.loaded() && platform::registry::ensureOpen()) logic_->NewPreferences.Loaded();
      why = StoreAccess::write(
          [this] { logic_->NewPreferences.FormClose(true, [this] { return placementOf(*this); }); });
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!why.empty()) showMessage("The window position was not saved:\n" + why);
  }
  closeSaid_ = false;
  QDialog::closeEvent(event);
}

void TForm1::fitWithin(const QRect& available) {
  const QSize designed(533, 488);
  QRect frame = frameGeometry(), inner = geometry();
  QSize room = available.size() - QSize(frame.width() - inner.width(), frame.height() - inner.height());
  QSize size = designed.boundedTo(room).expandedTo(QSize(100, 100));
  if (size == designed && !scroller_) return;
  if (!scroller_) {
    const QObjectList children = this->children();
    // The contents within the dialog first, so that Exit stays its default
    // button when it moves there.
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(designed);
    scroller_->setWidget(content);
    for (QObject* child : children) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w->isWindow()) continue;
      bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
      w->setParent(content);
      if (!hidden) w->show();
    }
    scroller_->show();
    OkButton->setDefault(true);
    setTabOrder(OkButton, ApplyButton);
    setTabOrder(ApplyButton, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, TreeView);
  }
  setFixedSize(size);
  scroller_->setGeometry(0, 0, size.width(), size.height());
}

void TForm1::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    if (QScreen* screen = this->screen()) {
      fitWithin(screen->availableGeometry());
      if (auto area = availableArea(*this, geometry())) {
        ScreenRect r = keptWithin(ScreenRect{x(), y(), x() + width(), y() + height()}, *area);
        move(r.left, r.top);
      }
    }
    guarded([this] {
      logic_->NewPreferences.FormShow(
          [this](const WindowPlacement& p) { applyPlacement(*this, onScreen(*this, p)); });
    });
    checkFrameSoon();
  }
  QDialog::showEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
  // Restored or maximised, the window is where the window manager puts it:
  // a stored placement off the screen may leave the title bar above it.
  if (event->type() == QEvent::WindowStateChange) checkFrameSoon();
  QDialog::changeEvent(event);
}

bool TForm1::event(QEvent* event) {
  // A restore through the window manager maps the window again, and may
  // place it only then, after its change of state.
  if (event->type() == QEvent::Show && event->spontaneous()) checkFrameSoon();
  return QDialog::event(event);
}

void TForm1::checkFrameSoon() {
  // The frame is known only once the window manager has put it around the
  // window, some time after the show, and the window may be moved a little
  // after that: checked until it has stayed where it is for a while.
  if (!frameCheck_) {
    frameCheck_ = new QTimer(this);
    frameCheck_->setInterval(50);
    connect(frameCheck_, &QTimer::timeout, this, [this] {
      // Minimised, there is nothing to keep; the restore checks anew.
      if (isMinimized()) {
        frameCheck_->stop();
        return;
      }
      bool known = keepFrameOnScreen();
      QRect frame = frameGeometry();
      frameSteady_ = known && frame == lastFrame_ ? frameSteady_ + 1 : 0;
      lastFrame_ = frame;
      if (frameSteady_ >= 10 || ++frameChecks_ >= 200) frameCheck_->stop();
    });
  }
  frameChecks_ = 0;
  frameSteady_ = 0;
  lastFrame_ = QRect();
  frameCheck_->start();
}

bool TForm1::keepFrameOnScreen() {
  // Minimised, it is left alone: moved, it would be shown. It is placed
  // when restored.
  if (!isVisible() || isMinimized()) return false;
  QRect frame = frameGeometry(), inner = geometry();
  if (frame == inner) return false;
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = this->screen();
  if (!screen) return true;
  QRect a = screen->availableGeometry();
  fitWithin(a);
  frame = frameGeometry();
  inner = geometry();
  FrameMargins m{inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                 frame.bottom() - inner.bottom()};
  ScreenRect r = clientKeptWithin(ScreenRect{inner.left(), inner.top(), inner.left() + inner.width(),
                                             inner.top() + inner.height()},
                                  m, ScreenRect{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()});
  if (r.left != inner.left() || r.top != inner.top()) move(r.left - m.left, r.top - m.top);
  return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Shortcut capture in the four shortcut fields. A captured key makes the
  // field's whole text and goes no further: neither the field's editing nor
  // a button's access key acts on it. Other keys act as usual.
  auto type = event->type();
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    Qt::KeyboardModifiers mods = key->modifiers();
    // A Meta (Super) combination has no shortcut text.
    if (!(mods & Qt::MetaModifier))
      if (auto text = shortcutCapture(virtualKeyOf(key->key()), mods & Qt::ShiftModifier,
                                      mods & Qt::ControlModifier, mods & Qt::AltModifier)) {
        // Taken as the field's own, so that the key press reaches it.
        if (type == QEvent::ShortcutOverride) {
          key->accept();
          return true;
        }
        edit->setText(q(*text));
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace options
