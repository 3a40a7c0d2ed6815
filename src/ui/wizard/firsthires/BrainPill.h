#pragma once

// The compact model pill of a first-hires line and its picker: the pill's text, the models
// to choose from, the thinking levels of the chosen model and whether fast mode is offered.
// Every choice is written at once by the owner of the three values; what a model choice
// does to the effort and fast flag is `chooseModel`.

#include "core/templates/ModelCatalogue.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

namespace brain {

// The level's short suffix on the pill ("X-High" where the picker says "Extra high").
std::string_view pillSuffix(EffortLevel level);
// The level in effect: the highest the model offers not above the stored one; none for a
// model outside the catalogue, an empty text or a text that is no level.
std::optional<EffortLevel> resolved(std::string_view model, const std::string& effort);
// "Opus 5.5 · High", the name alone without a level, the stored text for an unknown model.
std::string label(std::string_view model, const std::string& effort);
// The blurb of the level in effect, else "The model's default".
std::string blurb(std::string_view model, const std::string& effort);

struct Choice {
    std::string model;
    std::string effort;
    bool fast = false;
    bool operator==(const Choice&) const = default;
};
// A model picked: the effort is cleared when the model offers no levels (else kept as
// stored, resolved afresh), fast mode switched off when the model cannot run fast.
Choice chooseModel(Choice current, const std::string& model);

} // namespace brain

class BrainPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString effort READ effort WRITE setEffort NOTIFY changed)
    Q_PROPERTY(bool fast READ fast WRITE setFast NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // "bolt.fill" while fast mode is on, else "cpu".
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    // The current models {id, name, note, selected}, in catalogue order.
    Q_PROPERTY(QVariantList models READ models NOTIFY changed)
    Q_PROPERTY(bool hasThinking READ hasThinking NOTIFY changed)
    // The model's levels {id, label, selected}.
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)
    Q_PROPERTY(QString blurb READ blurb NOTIFY changed)
    Q_PROPERTY(bool fastOffered READ fastOffered NOTIFY changed)

public:
    explicit BrainPillModel(QObject* parent = nullptr) : QObject(parent) {}

    QString model() const { return model_; }
    void setModel(const QString& model);
    QString effort() const { return effort_; }
    void setEffort(const QString& effort);
    bool fast() const { return fast_; }
    void setFast(bool fast);

    QString label() const;
    QString symbol() const;
    QVariantList models() const;
    bool hasThinking() const;
    QVariantList levels() const;
    QString blurb() const;
    bool fastOffered() const;

Q_SIGNALS:
    void changed();

private:
    QString model_;
    QString effort_;
    bool fast_ = false;
};

} // namespace didid
