#pragma once

#include "screens/preview_screen.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/small_preview.h"

#include <QHBoxLayout>
#include <QSize>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A program window as the app root builds it: a navigator with the route "/preview" and, on its first
// screen, the small preview of one document. `besideForm`: the preview takes the right two fifths of the
// screen, as in the job creation tab; otherwise all of it.
struct PreviewWindow
{
    QWidget window;
    Navigator* navigator = new Navigator(&window);
    AppContext app;
    QWidget* home = new QWidget;
    SmallPreview* preview = nullptr;

    explicit PreviewWindow(const QString& path, QSize size = QSize(500, 650), bool besideForm = false)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        app.navigator = navigator;
        PreviewScreen::registerRoute(app);
        navigator->setHome(home);
        preview = new SmallPreview(app, path, home);
        auto* homeLayout = new QHBoxLayout(home);
        if (besideForm)
            homeLayout->addStretch(3);
        homeLayout->addWidget(preview, 2);
        window.resize(size);
        window.show();
    }

    PreviewScreen* fullWindow() const { return qobject_cast<PreviewScreen*>(navigator->currentWidget()); }
};

// Waits until the view shows its final display: the failure, or the current page (not turning, rendered).
// Opening may take seconds on a busy machine (the 2,415-page manual reads every page size).
inline void waitUntilShown(const PdfPageView* view)
{
    QTRY_VERIFY_WITH_TIMEOUT(view->display() != PdfPageView::Display::Loading, 30000);
    QTRY_VERIFY(!view->isTurning());
    if (view->display() == PdfPageView::Display::Pages)
        QTRY_VERIFY_WITH_TIMEOUT(view->isCurrentPageReady(), 30000);
}
