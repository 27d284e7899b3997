// The start-up benchmark's reference: a bare Qt Widgets window of the program's start size, shown and
// closed again as soon as it has been painted once.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class ExitAfterPaint : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!_done && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("bareWindow"))
        {
            _done = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    bool _done = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ExitAfterPaint exitAfterPaint;
    application.installEventFilter(&exitAfterPaint);
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.setAutoFillBackground(true);
    window.resize(850, 640);
    window.show();
    return QApplication::exec();
}
