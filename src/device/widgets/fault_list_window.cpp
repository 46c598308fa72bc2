#include "device/widgets/fault_list_window.h"

#include "ui/dialogs.h"
#include "ui/list_views.h"
#include "ui/theme.h"

#include <QtCore/QTime>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quillfern::ui {
namespace {

constexpr int kWidth = 940;
constexpr int kHeight = 520;
enum Column { kMark, kTime, kKind, kReason, kLife, kColumns };

}  // namespace

FaultListWindow::FaultListWindow(QWidget* main_window, const Theme& theme, Hooks hooks)
    : QWidget(main_window, Qt::Window), theme_(theme), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("fault_list_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("🧯 故障日志"));
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(16, 14, 16, 12);
    content->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    heading_ = form::make_label(theme, this, QString(), QStringLiteral("text_primary"), QStringLiteral("subtitle"));
    heading_->setObjectName(QStringLiteral("fault_list_heading"));
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(heading_, 1);
    refresh_ = tool_button(tr("🔄 刷新"), QStringLiteral("fault_list_refresh"));
    refresh_->setToolTip(tr("重新读取设备上的故障日志 (F5)"));
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (hooks_.refresh && !loading_) hooks_.refresh();
    });
    open_ = tool_button(tr("查看"), QStringLiteral("fault_list_open"));
    open_->setToolTip(tr("打开所选的故障日志（双击或 Enter）"));
    connect(open_, &QPushButton::clicked, this, [this] { open_selected(); });
    top->addWidget(refresh_);
    top->addWidget(open_);
    content->addLayout(top);

    // How "after the last install" was told, above the rows it marks.
    install_ = form::make_label(theme, this, QString(), QStringLiteral("text_secondary"));
    install_->setObjectName(QStringLiteral("fault_list_install"));
    install_->setWordWrap(true);
    content->addWidget(install_);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("fault_list_card"));
    card->setStyleSheet(QStringLiteral("QFrame#fault_list_card { background: %1; border: 1px solid %2; }")
                            .arg(theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(1, 1, 1, 1);
    view_ = new StripedListView(theme, card);
    view_->setObjectName(QStringLiteral("fault_list_view"));
    view_->setColumnCount(kColumns);
    view_->setHeaderLabels({QString(), tr("时间"), tr("类型"), tr("原因"), tr("进程存活")});
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    const int widths[kColumns] = {36, 200, 110, 420, 90};
    for (int c = 0; c < kColumns; ++c) {
        header->setSectionResizeMode(c, c == kReason ? QHeaderView::Stretch : QHeaderView::Interactive);
        // Each heading whole, in every language.
        header->resizeSection(c, std::max(widths[c], header->sectionSizeHint(c)));
    }
    card_layout->addWidget(view_->container());
    content->addWidget(card, 1);
    connect(view_, &QTreeWidget::itemDoubleClicked, this, [this] { open_selected(); });
    connect(view_, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });

    empty_ = new QLabel(view_->viewport());
    empty_->setObjectName(QStringLiteral("fault_list_empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(theme.font(QStringLiteral("body")));
    empty_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.hex(QStringLiteral("text_secondary"))));
    empty_->hide();

    status_ = form::make_label(theme, this, QString(), QStringLiteral("text_muted"), QStringLiteral("small"));
    status_->setObjectName(QStringLiteral("fault_list_status"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(status_);

    setTabOrder(refresh_, open_);
    setTabOrder(open_, view_);
    resize(kWidth, kHeight);
    if (main_window) center_window(this, main_window, kWidth, kHeight);
    update_buttons();
}

FaultListWindow::~FaultListWindow() {
    if (!closing_ && hooks_.closed) hooks_.closed();
}

QPushButton* FaultListWindow::tool_button(const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme_.font(QStringLiteral("body")));
    style_dialog_button(button, theme_, DialogButtonLook::Secondary);
    return button;
}

void FaultListWindow::set_target(const QString& app_name, const QString& bundle, const QString& device) {
    app_name_ = app_name;
    bundle_ = bundle;
    device_ = device;
    lost_ = false;
    const QString name = app_name.isEmpty() ? bundle : QStringLiteral("%1 (%2)").arg(app_name, bundle);
    heading_->setText(tr("🧯 %1 · %2").arg(name, device));
    setWindowTitle(tr("🧯 故障日志 - %1 - %2").arg(name, device));
}

void FaultListWindow::show_loading() {
    loading_ = true;
    status_->setText(tr("⏳ 正在读取设备 %1 上的故障日志…").arg(device_));
    update_buttons();
}

void FaultListWindow::show_list(const FaultList& list) {
    loading_ = false;
    const QString selected = view_->selected_ids().value(0);
    list_ = list;
    view_->clear_rows();
    const QColor fresh = theme_.color(QStringLiteral("bg_success"));
    for (size_t i = 0; i < list_.entries.size(); ++i) {
        const FaultListEntry& e = list_.entries[i];
        const FaultLog& f = e.log;
        view_->add_row(f.name.file, {e.after_install ? new_mark() : QString(), f.time(), fault_kind_text(f.name.kind),
                                     f.reason.isEmpty() ? fault_error_text(f) : f.reason, f.process_life_time},
                       i % 2 == 0);
        QTreeWidgetItem* item = view_->row(f.name.file);
        QStringList tip{f.name.file};
        if (const QString error = fault_error_text(f); !error.isEmpty() && error != f.reason) tip.append(error);
        if (!f.frames.isEmpty()) tip.append(f.frames.constFirst());
        if (e.after_install) tip.append(tr("🆕 设备在最后一次安装之后写下"));
        for (int c = 0; c < kColumns; ++c) {
            item->setToolTip(c, tip.join(u'\n'));
            if (e.after_install) item->setForeground(c, fresh);
        }
    }
    if (!selected.isEmpty() && view_->has_row(selected)) view_->select_row(selected);
    else if (!list_.entries.empty()) view_->select_row(list_.entries.front().log.name.file);

    const bool known = list_.last_install.source == LastInstall::Source::ThisRun || list_.last_install.source == LastInstall::Source::Device;
    QStringList notes{known ? tr("%1；之后的故障日志标为 %2").arg(last_install_text(list_), new_mark()) : last_install_text(list_)};
    if (list_.folder_unreadable) notes.append(tr("⚠️ 设备的故障日志目录无法读取（Permission denied），这里可能缺少故障日志。"));
    install_->setText(notes.join(u'\n'));
    QString status = list_.entries.empty() ? tr("没有故障日志")
                                           : tr("共 %1 个故障日志，其中 %2 个在最后一次安装之后").arg(list_.entries.size()).arg(list_.after_install_count());
    if (list_.not_listed > 0) status += tr("；另有 %1 个更早的未列出").arg(list_.not_listed);
    status_->setText(tr("%1 · 读取于 %2").arg(status, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    empty_->setText(tr("设备 %1 上没有 %2 的故障日志").arg(device_, bundle_));
    empty_->setVisible(list_.entries.empty());
    place_empty_label();
    update_buttons();
}

void FaultListWindow::show_problem(const QString& text) {
    loading_ = false;
    list_ = FaultList{};
    view_->clear_rows();
    install_->clear();
    status_->setText(QStringLiteral("❌ ") + text);
    empty_->setText(text);
    empty_->show();
    place_empty_label();
    update_buttons();
}

void FaultListWindow::set_opening(const QString& file) {
    opening_ = file;
    status_->setText(tr("⏳ 正在读取 %1…").arg(file));
    update_buttons();
}

void FaultListWindow::opening_done(const QString& error) {
    const QString file = opening_;
    opening_.clear();
    status_->setText(error.isEmpty() ? tr("已打开 %1").arg(file) : tr("❌ %1 无法读取: %2").arg(file, error));
    update_buttons();
}

void FaultListWindow::device_lost(const QString& text) {
    lost_ = true;
    opening_.clear();
    show_problem(text);
}

void FaultListWindow::open_selected() {
    const QString id = view_->selected_ids().value(0);
    if (id.isEmpty() || !opening_.isEmpty() || !hooks_.open) return;
    for (const FaultListEntry& e : list_.entries) {
        if (e.log.name.file == id) return hooks_.open(e);
    }
}

void FaultListWindow::update_buttons() {
    refresh_->setEnabled(!loading_);
    open_->setEnabled(opening_.isEmpty() && !view_->selected_ids().isEmpty());
}

void FaultListWindow::place_empty_label() {
    if (empty_->isVisible()) empty_->setGeometry(16, 24, std::max(0, view_->viewport()->width() - 32), view_->row_height() * 2);
}

void FaultListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_empty_label();
}

void FaultListWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        refresh_->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && view_->hasFocus()) {
        open_selected();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FaultListWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    if (hooks_.closed) hooks_.closed();
    QWidget::closeEvent(event);
}

}  // namespace quillfern::ui
