// The controller's keyboard: the window's shortcuts, their tooltips and the Tab order.
#include "app/modern_design_installer.h"

#include "ui/console_view.h"
#include "ui/device_selector.h"
#include "ui/filter_field.h"
#include "ui/header_bar.h"
#include "ui/job_progress.h"
#include "ui/list_views.h"
#include "ui/log_view.h"
#include "ui/workspace.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

namespace quillfern {
namespace {

QString key_text(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// Escape that no control of the window took for itself (a filter holding text empties itself
// first) reaches the window: it cancels the running job, as "取消" does. A shortcut would take
// it from those controls, also while no job runs.
class EscapeCancels final : public QObject {
public:
    EscapeCancels(QWidget* window, std::function<bool()> cancel) : QObject(window), cancel_(std::move(cancel)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && cancel_();
    }

private:
    std::function<bool()> cancel_;
};

}  // namespace

void ModernDesignInstaller::bind_shortcuts() {
    auto bind = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, root);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    const QKeySequence refresh(Qt::Key_F5);
    const QKeySequence find(QKeySequence::Find);
    const QKeySequence save(QKeySequence::Save);
    const QKeySequence install(Qt::CTRL | Qt::Key_Enter);

    bind(refresh, [this] { refresh_all(); });
    // The app filter first; from there, the version filter.
    bind(find, [this] {
        ui::FilterField* field = app_filter_->hasFocus() ? version_filter_.data() : app_filter_.data();
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    bind(save, [this] { save_log(); });
    // Only what a click could do: nothing while the button is disabled or hidden.
    auto install_if_enabled = [this] {
        if (app_select_timer_.isActive()) on_app_select();  // the app the list shows selected
        if (install_button && install_button->isEnabled() && install_button->isVisibleTo(root)) install_button->click();
    };
    bind(install, install_if_enabled);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Return), install_if_enabled);
    new EscapeCancels(root, [this] {
        if (!install_running_) return false;
        cancel_install();
        return true;
    });

    header_segments->set_tool_tips({QString(), tr("刷新 (%1)").arg(key_text(refresh)), QString()});
    app_filter_->setToolTip(tr("搜索应用 (%1)").arg(key_text(find)));
    version_filter_->setToolTip(tr("搜索版本 (按两次 %1)").arg(key_text(find)));
    console->save_button()->setToolTip(tr("保存日志 (%1)").arg(key_text(save)));
    install_button->setToolTip(tr("安装选中版本 (%1)").arg(key_text(install)));
    job_progress->cancel_button()->setToolTip(tr("取消安装 (%1)").arg(key_text(QKeySequence(Qt::Key_Escape))));

    // The detail pane is editable text; Tab moves on instead of typing a tab.
    app_info_text->setTabChangesFocus(true);
    root->tab_order = [this] { return tab_order(); };
    // The window opens with the app list in hand (arrow keys move through it), not the header.
    app_tree->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> ModernDesignInstaller::tab_order() const {
    QList<QWidget*> order{header_segments, app_filter_, app_tree, version_filter_, version_search_more_, version_tree,
                          app_info_text};
    // The device box is made only once two devices are attached.
    if (device_selector) {
        if (auto* combo = device_selector->findChild<QComboBox*>()) order.append(combo);
    }
    order.append({install_button, install_all_button, uninstall_button, connect_device_button, local_install_button, app_log_button,
                  screenshot_button, report_button, fault_logs_button});
    if (job_progress) order.append(job_progress->cancel_button());
    order.append({console->filter_field(), console->details_button(), log_text, console->clear_button(), console->save_button()});
    return order;
}

}  // namespace quillfern
