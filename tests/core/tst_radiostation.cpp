/*
 * Checks the genre lookup tables and the assignments that turn a WaveBand, a DabService or an
 * ExtendedSatelliteRadioChannel into a RadioStation. The pattern is to dirty a station with values
 * foreign to the new source, assign the source, then expect its fields copied, the foreign ones
 * back at zero and the spoken forms kept. Genres come out of the tables by programme type or by
 * category name, and the data-driven slots list the expected numbers. Further slots cover meta
 * type registration, the equality rules of the source types and the debug text.
 */
#include "core/radiostation.h"
#include "core/private/qtcompat_p.h"

#include <QtTest>

namespace {

using Genres = QVector<RadioStation::Genre>;

// Lets the data rows write genres as plain numbers. The cast does not check that a number is a
// declared genre, and order and duplicates are kept, so a comparison with the result is exact.
Genres genres(std::initializer_list<int> values)
{
    Genres result;
    for (int v : values)
        result << RadioStation::Genre(v);
    return result;
}

// Gives a station whose two spoken forms are set. Assigning a source must leave both alone, so
// tests start from this station and later compare with a fresh one.
RadioStation withSpokenForms()
{
    RadioStation station;
    station.pronunciation = QStringLiteral("bee bee see");
    station.readOut = QStringLiteral("B B C");
    return station;
}

} // namespace

// Qt Test runs the slots in declaration order, which the first slot depends on. The others build
// their own objects and share no state.
class TestRadioStation : public QObject
{
    Q_OBJECT

private slots:
    // First, so that nothing in this test has registered the types before.
    void metaTypesRegisteredAtLoad()
    {
        // The lookup by name has to come before the qMetaTypeId calls below. Those register a type
        // on first use and would hide a missing registration at load.
        for (const char* name : {"RadioStation", "RadioType", "RadioStation::Genre"})
            QVERIFY2(Kov::QtCompat::metaTypeId(name) != QMetaType::UnknownType, name);
        QCOMPARE(Kov::QtCompat::metaTypeId("RadioStation"), qMetaTypeId<RadioStation>());
        QCOMPARE(Kov::QtCompat::metaTypeId("RadioType"), qMetaTypeId<RadioType>());
        QCOMPARE(Kov::QtCompat::metaTypeId("RadioStation::Genre"), qMetaTypeId<RadioStation::Genre>());

        // The name is set so that the station differs from a default one, which is what value()
        // returns when the conversion fails.
        RadioStation station;
        station.name = QStringLiteral("x");
        const QVariant variant = QVariant::fromValue(station);
        QCOMPARE(variant.value<RadioStation>(), station);
    }

    void tables()
    {
        // Sizes come first because value() also answers for a missing key, with genre 0, so a lost
        // entry could pass as an unset genre.
        QCOMPARE(rdsGenreToZokGenreHash.size(), 32);
        QCOMPARE(rbdsGenreToZokGenreHash.size(), 32);
        QCOMPARE(sdarsGenreToZokGenreHash.size(), 39);
        // A name can stand for several genres: 39 entries over 37 names leave two extra, one for
        // "news/politics" and one for "jzz/stndrd/clscl".
        QCOMPARE(sdarsGenreToZokGenreHash.uniqueKeys().size(), 37);
        // Category names are matched without regard to case against lower-case keys, so a key with
        // a capital letter would never be found.
        for (const QString& key : sdarsGenreToZokGenreHash.uniqueKeys())
            QCOMPARE(key, key.toLower());

        // Spot checks across the programme type tables, including both ends.
        QCOMPARE(rdsGenreToZokGenreHash.value(0), RadioStation::Genre_NotSet);
        QCOMPARE(rdsGenreToZokGenreHash.value(7), RadioStation::Genre_Culture);
        QCOMPARE(rdsGenreToZokGenreHash.value(26), RadioStation::Genre_National);
        QCOMPARE(rdsGenreToZokGenreHash.value(29), RadioStation::Genre_Documentary);
        // Code 7 is Culture in the RDS table but AdultHits here, so swapped tables would fail.
        QCOMPARE(rbdsGenreToZokGenreHash.value(7), RadioStation::Genre_AdultHits);
        QCOMPARE(rbdsGenreToZokGenreHash.value(22), RadioStation::Genre_Information);
        QCOMPARE(rbdsGenreToZokGenreHash.value(29), RadioStation::Genre_Weather);
        QCOMPARE(rbdsGenreToZokGenreHash.value(31), RadioStation::Genre_NotSet);

        // values() returns all entries under a key, so comparing with a list of one also proves
        // that there is no second genre.
        QCOMPARE(sdarsGenreToZokGenreHash.values(QStringLiteral("ilan morvask")),
                 QList<RadioStation::Genre>{RadioStation::Genre_IlanMorvask});
        QCOMPARE(sdarsGenreToZokGenreHash.values(QStringLiteral("deportes en vivo")),
                 QList<RadioStation::Genre>{RadioStation::Genre_Latino});
        QCOMPARE(sdarsGenreToZokGenreHash.values(QStringLiteral("news/politics")).size(), 2);
    }

    void waveBand_data()
    {
        // Rows stream their values in the order of these columns, and the types must match those
        // fetched in waveBand().
        QTest::addColumn<int>("rdsStandard");
        QTest::addColumn<int>("programType");
        QTest::addColumn<Genres>("expected");

        // The standard picks the table: code 14 gives genre 5 with standard 0 and genre 20 with
        // standard 1.
        QTest::newRow("rds 14") << 0 << 14 << genres({5});
        QTest::newRow("rbds 14") << 1 << 14 << genres({20});
        // Standard 2 must not fall back to the RDS table: code 3 gives 39 here, but 28 with
        // standard 0 in the next row.
        QTest::newRow("rbds other standard") << 2 << 3 << genres({39});
        QTest::newRow("rds 3") << 0 << 3 << genres({28});
        // A code outside the 32 entries gives a list holding genre 0, not an empty list, whichever
        // table is used.
        QTest::newRow("code 200") << 0 << 200 << genres({0});
        QTest::newRow("rbds code 200") << 1 << 200 << genres({0});
    }

    void waveBand()
    {
        QFETCH(int, rdsStandard);
        QFETCH(int, programType);

        WaveBand wave;
        wave.name = QStringLiteral("Bayern 3");
        wave.frequency = 97300;
        wave.programIdentification = 0xD313;
        wave.rdsStandard = rdsStandard;
        // The field has eight bits, so the largest row value, 200, passes through the cast
        // unchanged.
        wave.programType = quint8(programType);
        wave.hdChannel = 2;
        wave.band = 1;

        // Service id, channel number and genres are filled with values that the wave band does not
        // supply. Without them the zero checks below would pass even if the assignment cleared
        // nothing.
        RadioStation station = withSpokenForms();
        station.serviceId = 7;
        station.channelNumber = 9;
        station.genres = genres({1, 2, 3});
        station = wave;

        QCOMPARE(station.type, RadioType_WaveBand);
        QCOMPARE(station.name, QStringLiteral("Bayern 3"));
        QCOMPARE(station.frequency, 97300u);
        QCOMPARE(station.programIdentification, quint16(0xD313));
        QCOMPARE(station.hdChannel, 2);
        QCOMPARE(station.band, 1);
        // Also shows that the old genres 1, 2 and 3 are replaced, not added to.
        QTEST(station.genres, "expected");
        QCOMPARE(station.serviceId, 0u);
        QCOMPARE(station.componentId, quint16(0));
        QCOMPARE(station.channelNumber, quint16(0));
        QCOMPARE(station.pronunciation, withSpokenForms().pronunciation);
        QCOMPARE(station.readOut, withSpokenForms().readOut);
    }

    void dabAfterWaveBand()
    {
        // Every field set here must be gone after the DAB assignment, so the values are non-zero.
        WaveBand wave;
        wave.frequency = 1;
        wave.programIdentification = 2;
        wave.band = 3;
        wave.hdChannel = 4;
        // If this standard influenced the later DAB lookup, code 14 would give genre 20 instead of
        // 5.
        wave.rdsStandard = 1;

        DabService dab;
        dab.name = QStringLiteral("DLF");
        dab.serviceId = 0xD220;
        dab.componentId = 3;
        dab.programType = 14; // always looked up in the RDS table

        RadioStation station = withSpokenForms();
        station = wave;
        station = dab;
        QCOMPARE(station.type, RadioType_Dab);
        QCOMPARE(station.name, QStringLiteral("DLF"));
        QCOMPARE(station.serviceId, 0xD220u);
        QCOMPARE(station.componentId, quint16(3));
        QCOMPARE(station.genres, genres({5}));
        QCOMPARE(station.frequency, 0u);
        QCOMPARE(station.programIdentification, quint16(0));
        QCOMPARE(station.band, 0);
        QCOMPARE(station.hdChannel, 0);
        QCOMPARE(station.pronunciation, withSpokenForms().pronunciation);
        QCOMPARE(station.readOut, withSpokenForms().readOut);
    }

    void satellite_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<Genres>("expected");

        // One category can add several genres, so the result may be longer than the list of names.
        QTest::newRow("two genres for one name") << QStringList{"Jzz/Stndrd/Clscl"} << genres({5, 20});
        QTest::newRow("case folded, no duplicates") << QStringList{"ROCK", "rock"} << genres({35});
        // An unknown name adds genre 0, and repeats of it collapse, so three names end up as two
        // genres.
        QTest::newRow("unknown count once") << QStringList{"Talk Radio", "Misc", "Pop"}
                                            << genres({0, 32});
        // The result is in ascending order of genre number, not in category order. "News/Politics"
        // supplies two genres, which makes four from three names.
        QTest::newRow("sorted") << QStringList{"Sports", "News/Politics", "Kids"}
                                << genres({4, 28, 31, 39});
        QTest::newRow("more is genre 0") << QStringList{"More", "Unknown"} << genres({0});
        // No categories gives an empty list, unlike an unknown category, which gives genre 0.
        QTest::newRow("no categories") << QStringList() << Genres();
    }

    void satellite()
    {
        QFETCH(QStringList, categories);

        ExtendedSatelliteRadioChannel channel;
        channel.name = QStringLiteral("Jazz Café");
        channel.channelNumber = 67;
        channel.categoryNames = categories;

        RadioStation station = withSpokenForms();
        // Left-over tuner and service values, which a satellite channel must reset to zero.
        station.frequency = 5;
        station.serviceId = 6;
        station = channel;
        QCOMPARE(station.type, RadioType_Satellite);
        QCOMPARE(station.name, channel.name);
        QCOMPARE(station.channelNumber, quint16(67));
        QTEST(station.genres, "expected");
        QCOMPARE(station.frequency, 0u);
        QCOMPARE(station.serviceId, 0u);
        QCOMPARE(station.pronunciation, withSpokenForms().pronunciation);
    }

    void equality()
    {
        RadioStation a;
        a.genres = genres({5, 20});
        RadioStation b = a;
        QVERIFY(a == b);
        // The order of genres counts in a comparison, so code that fills them by hand must keep to
        // the sorted order.
        b.genres = genres({20, 5});
        QVERIFY(a != b);
        b = a;
        b.readOut = QStringLiteral("x");
        QVERIFY(a != b);

        SatelliteRadioCategory c1;
        c1.shortName = QStringLiteral("Rock");
        SatelliteRadioCategory c2 = c1;
        // Short names are equal regardless of case, while the id must match exactly.
        c2.shortName = QStringLiteral("ROCK");
        QVERIFY(c1 == c2);
        c2.categoryId = 1;
        QVERIFY(c1 != c2);

        ExtendedSatelliteRadioChannel e1;
        e1.name = QStringLiteral("Hits 1");
        e1.categoryIds = {1, 2};
        e1.categoryNames = QStringList{"Pop", "Rock"};
        ExtendedSatelliteRadioChannel e2 = e1;
        e2.name = QStringLiteral("HITS 1");
        // Category names may come in another order, and the channel name may differ in case.
        e2.categoryNames = QStringList{"Rock", "Pop"};
        QVERIFY(e1 == e2);
        // The case of a category name does count, unlike that of the channel name.
        e2.categoryNames = QStringList{"rock", "Pop"};
        QVERIFY(e1 != e2);
        // Starts again from an equal copy, so that the order of the ids is the sole difference.
        e2 = e1;
        e2.categoryIds = {2, 1};
        QVERIFY(e1 != e2);

        WaveBand w1;
        WaveBand w2;
        w2.receptionQuality = 1; // carried fields count too
        QVERIFY(w1 != w2);
        DabService d1;
        DabService d2;
        d2.ensembleLabel = QStringLiteral("x");
        QVERIFY(d1 != d2);
    }

    void printer()
    {
        RadioStation station;
        station.name = QStringLiteral("FM4");
        station.type = RadioType_WaveBand;
        station.genres = genres({5, 20});
        station.frequency = 103800;
        QString text;
        // The temporary QDebug is destroyed at the end of this statement, so its output is
        // complete before the comparison.
        QDebug(&text) << station;
        // The text is compared character for character, spacing and the trailing space included.
        // Type and genres appear as numbers.
        QCOMPARE(text,
                 QStringLiteral("Radio { type: 1 name: \"FM4\" genres: QVector(5, 20) band: 0 "
                                "frequency: 103800 programIdentification: 0 pronunciation: \"\" "
                                "readOut \"\" hdChannel 0 serviceId: 0 componentId: 0 "
                                "channelNumber: 0 } "));
    }

};

QTEST_GUILESS_MAIN(TestRadioStation)
#include "tst_radiostation.moc"
