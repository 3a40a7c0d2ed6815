/*
 * Holds the time and names that the tour's views write, and answers most property reads from a
 * stored pose struct filled by the functions in TourCaptions. The hello and namer models take
 * their time as a writable property, while the overlay model derives from StageElement and reads
 * scene and time through now(). Pose values share one notifier per model, changed for the first
 * two and frame for the overlay, so a single emission makes the bindings re-read the whole pose.
 * Names are QString on the view's side and std::string on the side of the calculations.
 */
#pragma once

// The models behind the tour's hello scene, chief namer and stage overlay: each takes the
// time and names its view is given and exposes the frame's pose; the views only draw it.

#include "ui/model/KeyedListModel.h"
#include "ui/tour/TourStageTypes.h"
#include "ui/tour/captions/TourCaptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class HelloSceneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(double markScale READ markScale NOTIFY changed)
    Q_PROPERTY(double crescentReveal READ crescentReveal NOTIFY changed)
    Q_PROPERTY(double bloom READ bloom NOTIFY changed)
    Q_PROPERTY(bool sheen READ sheen NOTIFY changed)
    Q_PROPERTY(double sheenTurn READ sheenTurn NOTIFY changed)
    Q_PROPERTY(double wordProgress READ wordProgress NOTIFY changed)
    Q_PROPERTY(double questionDrop READ questionDrop NOTIFY changed)
    Q_PROPERTY(double questionProgress READ questionProgress NOTIFY changed)
    Q_PROPERTY(double nameOpacity READ nameOpacity NOTIFY changed)
    Q_PROPERTY(double underlineWidth READ underlineWidth NOTIFY changed)
    Q_PROPERTY(double hintOpacity READ hintOpacity NOTIFY changed)
    Q_PROPERTY(double skipOpacity READ skipOpacity NOTIFY changed)
    // The field takes focus on its own from this moment on.
    Q_PROPERTY(bool focusDue READ focusDue NOTIFY changed)

public:
    explicit HelloSceneModel(QObject* parent = nullptr);

    double t() const { return t_; }
    void setT(double t);
    QString name() const { return name_; }
    void setName(const QString& name);

    double markScale() const { return pose_.markScale; }
    double crescentReveal() const { return pose_.crescentReveal; }
    double bloom() const { return pose_.bloom; }
    bool sheen() const { return pose_.sheen; }
    double sheenTurn() const { return pose_.sheenTurn; }
    double wordProgress() const { return pose_.wordProgress; }
    double questionDrop() const { return pose_.questionDrop; }
    double questionProgress() const { return pose_.questionProgress; }
    double nameOpacity() const { return pose_.nameOpacity; }
    double underlineWidth() const { return pose_.underlineWidth; }
    double hintOpacity() const { return pose_.hintOpacity; }
    double skipOpacity() const { return pose_.skipOpacity; }
    // Compares the time itself, so there is no pose field behind it. At 2.34 it is false and at
    // 2.35 true, the moment the underline starts to grow in helloPose; setting the time back makes
    // it false again.
    bool focusDue() const { return t_ >= TourCaptions::helloFocusAt; }

    // The Return rule: only a name that is not blank advances.
    Q_INVOKABLE bool accepts(const QString& name) const;

Q_SIGNALS:
    // Shared by both inputs and the values derived from them, so a new pose property needs no
    // signal of its own.
    void changed();

private:
    void recompute();

    double t_ = 0;
    QString name_;
    // The struct's own defaults, such as mark scale 0.94 and underline width 20, are what the
    // getters return until a computed pose replaces them.
    TourCaptions::HelloPose pose_;
};

// Time here counts from the start of the chief scene, not from the appearance of the tour, so its
// thresholds cannot be compared with those of the hello model.
class ChiefNamerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // The whole names and the chips' labels; the chief-of-staff template's unless set.
    Q_PROPERTY(QStringList suggestions READ suggestions WRITE setSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY suggestionsChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(double drop READ drop NOTIFY changed)
    Q_PROPERTY(double underlineWidth READ underlineWidth NOTIFY changed)
    Q_PROPERTY(QVariantList chipOpacity READ chipOpacity NOTIFY changed)
    Q_PROPERTY(int picked READ picked NOTIFY changed)
    Q_PROPERTY(bool focusDue READ focusDue NOTIFY changed)

public:
    explicit ChiefNamerModel(QObject* parent = nullptr);

    double t() const { return t_; }
    void setT(double t);
    QString name() const { return name_; }
    void setName(const QString& name);
    QStringList suggestions() const;
    // The pose depends on this list too: chipOpacity holds one entry per suggestion and picked is
    // an index into it. Both notify through changed, not through suggestionsChanged, so a new list
    // concerns both signals.
    void setSuggestions(const QStringList& names);
    QStringList labels() const;

    double opacity() const { return pose_.opacity; }
    double drop() const { return pose_.drop; }
    double underlineWidth() const { return pose_.underlineWidth; }
    QVariantList chipOpacity() const;
    // Index into suggestions, or -1 while the typed name equals none of them.
    int picked() const { return pose_.picked; }
    // 5.45 lies inside the field's fade-in, which runs from 5.3 to 5.8.
    bool focusDue() const { return t_ >= TourCaptions::namerFocusAt; }

Q_SIGNALS:
    void changed();
    void suggestionsChanged();

private:
    void recompute();

    double t_ = 0;
    QString name_;
    std::vector<std::string> suggestions_;
    TourCaptions::NamerPose pose_;
};

// One caption of the overlay with its pose of the frame.
struct CaptionRow {
    TourCaptions::Caption caption;
    TourCaptions::CaptionPose pose;
};

// The three written inputs are the arguments sceneAction needs beside the clock. Caption texts do
// not use chiefName: they take the chief's first name from the clock.
class StageOverlayModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString chiefName READ chiefName WRITE setChiefName NOTIFY inputsChanged)
    Q_PROPERTY(bool toolsReady READ toolsReady WRITE setToolsReady NOTIFY inputsChanged)
    Q_PROPERTY(bool empty READ empty WRITE setEmpty NOTIFY inputsChanged)
    // Rows: title, sub, hasSub, shown, fade (opacity), blur, lift, titleProgress, subProgress, centreY.
    Q_PROPERTY(KeyedListBase* captions READ captions CONSTANT)
    Q_PROPERTY(bool namer READ namer NOTIFY frame)
    Q_PROPERTY(double t READ t NOTIFY frame)
    // "none", "button" or "tools"
    Q_PROPERTY(QString actionKind READ actionKind NOTIFY frame)
    Q_PROPERTY(bool actionShown READ actionShown NOTIFY frame)
    Q_PROPERTY(double actionEntrance READ actionEntrance NOTIFY frame)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY frame)
    Q_PROPERTY(bool actionDefault READ actionDefault NOTIFY frame)

public:
    explicit StageOverlayModel(QObject* parent = nullptr);

    QString chiefName() const { return chiefName_; }
    void setChiefName(const QString& name);
    bool toolsReady() const { return toolsReady_; }
    void setToolsReady(bool ready);
    bool empty() const { return empty_; }
    void setEmpty(bool empty);

    KeyedListBase* captions() const { return captions_; }
    // True for the whole chief scene, although the namer's opacity only starts to rise at 5.3
    // seconds.
    bool namer() const { return now().scene == OnboardingState::Scene::chief; }
    double t() const { return now().t; }
    QString actionKind() const;
    bool actionShown() const { return action_.shown; }
    double actionEntrance() const { return action_.entrance; }
    QString actionTitle() const { return QString::fromStdString(action_.title); }
    // The default key is set by scene, even before the control appears: in the team scene it is
    // set from the start but the button shows only after 1.8 seconds. Testing shown as well keeps
    // Return from pressing a control that is not there yet.
    bool actionDefault() const { return action_.shown && action_.defaultKey; }

    Q_INVOKABLE double scaleFor(double width, double height) const;

Q_SIGNALS:
    void inputsChanged();

protected:
    void recompute() override;

private:
    QString chiefName_;
    bool toolsReady_ = false;
    // Selects the welcome button's title: "Create your first workspace" while true, "Open Didid"
    // otherwise.
    bool empty_ = true;
    // The captions property is CONSTANT, so views do not look for another list later; changes have
    // to reach them through the rows of this one.
    KeyedListModel<CaptionRow>* captions_;
    TourCaptions::SceneAction action_;
};

} // namespace didid
