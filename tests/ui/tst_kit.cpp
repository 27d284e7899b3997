// The shared pieces of the screens, on their own: the labelled field.
#include "widgets/kit/labelled_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// Builds a labelled field around a bare line edit and checks the wiring between label, field and
// error line, then takes the error line from hidden to shown and back.
class TestKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelledFieldNamesItsField()
    {
        LabelledField labelled(u"Titel"_s, new QLineEdit, nullptr);
        QCOMPARE(labelled.field()->accessibleName(), u"Titel"_s);
        QCOMPARE(labelled.label()->buddy(), labelled.field());
        QCOMPARE(labelled.label()->text(), u"Titel"_s);
        QCOMPARE(labelled.label()->textFormat(), Qt::PlainText);
        // As a child, the line edit created without a parent is deleted along with `labelled`.
        QCOMPARE(labelled.field()->parentWidget(), &labelled);
    }

    void labelledFieldShowsItsErrorAsPlainText()
    {
        LabelledField labelled(u"Autorisierungs-Schlüssel"_s, new QLineEdit, nullptr);
        // Until the parent is shown, isVisible() is false for every child, so the next check would
        // prove nothing.
        labelled.show();
        QVERIFY(!labelled.errorLine()->isVisible());
        QCOMPARE(labelled.error(), QString());

        const QString outside = u"<b>Schlüssel</b> & mehr"_s;
        labelled.setError(outside);
        QVERIFY(labelled.errorLine()->isVisible());
        QCOMPARE(labelled.error(), outside);
        QCOMPARE(labelled.errorLine()->textFormat(), Qt::PlainText);
        // QRect::bottom() is top + height - 1: a field at 20 with height 30 ends at 49, so an
        // error line at 50 passes.
        QVERIFY(labelled.errorLine()->geometry().top() > labelled.field()->geometry().bottom());

        labelled.setError(QString());
        QVERIFY(!labelled.errorLine()->isVisible());
        QCOMPARE(labelled.error(), QString());
    }
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
