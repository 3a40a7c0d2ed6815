// The letter of appointment at the moments where its rules turn: the spring into place,
// the name's reveal and the signature's trim, the names and the date it prints, the lean
// toward the pointer and the spring that carries it, and cutting a path by length.

#include "ui/tour/letter/AppointmentRules.h"
#include "ui/tour/org/StagePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace didid::appointment {
namespace {

using Scene = OnboardingState::Scene;

StageClock at(Scene scene, double t) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    return c;
}

TEST(AppointmentCardRules, SpringsIntoPlaceOnlyInTheWelcomeScene) {
    struct Case {
        Scene scene;
        double t;
        double scale, opacity, drop;
        bool interactive;
    };
    std::vector<Case> cases = {
        {Scene::welcome, 0, 0.9, 0, 30, true},
        {Scene::welcome, 0.35, 0.9, 0, 30, true},
        // The spring's overshoot: capped at a 0.2 % swell, already opaque and in place.
        {Scene::welcome, 0.61, 1.002, 1, 0, true},
        {Scene::welcome, 1.25, 1, 1, 0, true},
        {Scene::welcome, 30, 1, 1, 0, true},
        {Scene::hello, 5, 0.9, 0, 30, false},
        {Scene::engine, 0.61, 0.9, 0, 30, false},
        {Scene::projects, 2, 0.9, 0, 30, false},
    };
    for (const auto& k : cases) {
        auto pose = cardPose(at(k.scene, k.t));
        std::string where = std::string(OnboardingState::sceneName(k.scene)) + " " + std::to_string(k.t);
        EXPECT_NEAR(pose.scale, k.scale, 1e-3) << where;
        EXPECT_NEAR(pose.opacity, k.opacity, 1e-6) << where;
        EXPECT_NEAR(pose.drop, k.drop, 1e-6) << where;
        EXPECT_EQ(pose.interactive, k.interactive) << where;
    }
    // Never larger than the capped overshoot, and opaque once the spring passes 1/1.4.
    for (double t = 0; t < 3; t += 0.005) {
        auto pose = cardPose(at(Scene::welcome, t));
        EXPECT_LE(pose.scale, 1.002 + 1e-9) << t;
        if (appearance(at(Scene::welcome, t)) >= 1 / 1.4) EXPECT_DOUBLE_EQ(pose.opacity, 1) << t;
    }
}

TEST(AppointmentCardRules, NameThenSignatureAppearInTurn) {
    struct Case {
        double t, name, trim;
    };
    std::vector<Case> cases = {
        {0, 0, 0},       {0.7, 0, 0},   {1.05, 0.5, 0}, {1.3, 6.0 / 7, 0},
        {1.4, 1, 0.0225}, {1.85, 1, 0.5}, {2.4, 1, 1},    {10, 1, 1},
    };
    for (const auto& k : cases) {
        EXPECT_NEAR(nameReveal(k.t), k.name, 1e-3) << k.t;
        EXPECT_NEAR(signatureTrim(k.t), k.trim, 1e-3) << k.t;
    }
}

TEST(AppointmentCardRules, NamesShownOnTheLetter) {
    struct Case {
        const char* typed;
        const char* appointee;
        const char* signer;
    };
    std::vector<Case> cases = {
        {"", "You", "Your, Chief of Staff"},
        // Spaces typed are a name, kept as typed.
        {"   ", "   ", "   , Chief of Staff"},
        {"Ada Byron", "Ada Byron", "Ada Byron, Chief of Staff"},
        {"<b>Ada</b> & %1", "<b>Ada</b> & %1", "<b>Ada</b> & %1, Chief of Staff"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(appointee(k.typed).toStdString(), k.appointee) << k.typed;
        EXPECT_EQ(signerLine(k.typed).toStdString(), k.signer) << k.typed;
    }
}

TEST(AppointmentCardRules, DateInTheLocalesWords) {
    struct Case {
        QDate day;
        const char* locale;
        const char* text;
    };
    std::vector<Case> cases = {
        {QDate(2027, 3, 3), "en_GB", "3 March 2027"},
        {QDate(2027, 3, 3), "en_US", "3 March 2027"},
        {QDate(2027, 12, 14), "en_US", "14 December 2027"},
        {QDate(2027, 3, 3), "de_DE", "3 März 2027"},
        {QDate(2027, 3, 3), "fr_FR", "3 mars 2027"},
        {QDate(2031, 1, 9), "en_GB", "9 January 2031"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(letterDate(k.day, QLocale(QString::fromLatin1(k.locale))).toStdString(), k.text) << k.locale;
    // Formatted once for the run.
    EXPECT_EQ(&appointmentDate(), &appointmentDate());
    EXPECT_FALSE(appointmentDate().isEmpty());
}

TEST(AppointmentCardRules, LeansTowardThePointer) {
    struct Case {
        QPointF pointer;
        QPointF tilt;
        double shiftX, shiftY, rotation;
        QPointF glow;
    };
    std::vector<Case> cases = {
        // Top-leading corner: left, up, turned anticlockwise, the glow above the card.
        {{0, 0}, {-1, -1}, -8, -6, -1.2, {0, -0.1}},
        {{230, 135}, {0, 0}, 0, 0, 0, {0.5, 0.3}},
        {{460, 270}, {1, 1}, 8, 6, 1.2, {1, 0.7}},
        {{345, 67.5}, {0.5, -0.5}, 4, -3, 0.6, {0.75, 0.1}},
    };
    for (const auto& k : cases) {
        QPointF tilt = tiltAt(k.pointer);
        EXPECT_NEAR(tilt.x(), k.tilt.x(), 1e-9);
        EXPECT_NEAR(tilt.y(), k.tilt.y(), 1e-9);
        auto pose = tiltPose(tilt);
        EXPECT_NEAR(pose.shiftX, k.shiftX, 1e-9);
        EXPECT_NEAR(pose.shiftY, k.shiftY, 1e-9);
        EXPECT_NEAR(pose.rotation, k.rotation, 1e-9);
        EXPECT_NEAR(pose.glow.x(), k.glow.x(), 1e-9);
        EXPECT_NEAR(pose.glow.y(), k.glow.y(), 1e-9);
    }
}

TEST(AppointmentCardRules, TiltSpringSettlesWithoutJumps) {
    TiltSpring s;
    EXPECT_EQ(s.value(0), 0);
    s.retarget(1, 2.0, 0.5, 0.8);
    EXPECT_NEAR(s.value(2.0), 0, 1e-12);
    EXPECT_GT(s.value(2.05), 0);
    EXPECT_NEAR(s.value(5.0), 1, 1e-4);
    // Damping 0.8 overshoots a little (about 1.5 %), never far.
    double peak = 0;
    for (double t = 2; t < 4; t += 0.001) peak = std::max(peak, s.value(t));
    EXPECT_GT(peak, 1.005);
    EXPECT_LT(peak, 1.03);

    // Its velocity is the slope of its value, so a new target picks up where it was.
    for (double t : {2.05, 2.2, 2.5}) {
        double h = 1e-5;
        EXPECT_NEAR(s.velocity(t), (s.value(t + h) - s.value(t - h)) / (2 * h), 1e-4) << t;
    }
    double x = s.value(2.2);
    double v = s.velocity(2.2);
    s.retarget(-1, 2.2, 0.6, 0.8);
    EXPECT_NEAR(s.value(2.2), x, 1e-12);
    EXPECT_NEAR(s.velocity(2.2), v, 1e-9);
    EXPECT_NEAR(s.value(6), -1, 1e-4);

    s.rest(3, 0.25);
    EXPECT_EQ(s.value(3), 0.25);
    EXPECT_EQ(s.value(1), 0.25);
    EXPECT_EQ(s.velocity(4), 0);
}

QPointF lastPoint(const QPainterPath& p) { return p.elementAt(p.elementCount() - 1); }

TEST(AppointmentCardRules, SignatureRunsAcrossItsFrameAndDrawsByHalves) {
    QRectF frame(10, 20, 120, 36);
    auto path = signaturePath(frame);
    QPointF start = path.elementAt(0);
    EXPECT_NEAR(start.x(), 10 + 0.02 * 120, 1e-9);
    EXPECT_NEAR(start.y(), 20 + 0.70 * 36, 1e-9);
    EXPECT_NEAR(lastPoint(path).x(), 10 + 0.98 * 120, 1e-9);
    EXPECT_NEAR(lastPoint(path).y(), 20 + 0.55 * 36, 1e-9);
    EXPECT_TRUE(frame.adjusted(-1, -1, 1, 1).contains(path.boundingRect()));

    double whole = didid::pathLength(path);
    EXPECT_GT(whole, 120);
    auto half = didid::trimmedPath(path, 0, 0.5);
    EXPECT_NEAR(didid::pathLength(half), whole / 2, 1e-6);
    // Half the length ends somewhere inside the stroke, not at either end.
    EXPECT_GT(lastPoint(half).x(), start.x() + 20);
    EXPECT_LT(lastPoint(half).x(), lastPoint(path).x() - 20);
}

} // namespace
} // namespace didid::appointment
