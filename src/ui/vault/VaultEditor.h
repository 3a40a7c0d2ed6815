#pragma once

// The login editor: its own copy of the draft the store opened (nothing reaches the store
// before a save), the texts and checks that follow what is typed, who may sign in with
// the login, its recent uses, and the save whose failure stays in the editor with every
// edit kept. A live one-time code beside a valid key. Main thread only.

#include "core/util/Time.h"
#include "ui/services/VaultDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace didid {

class AppModel;
struct TOTP;

// The code of a key at a moment: grouped "123 456" when it has six digits, the seconds
// left of its period (1 to period) and the period.
struct LiveCodeView {
    QString code;
    int64_t left = 0;
    int64_t period = 30;
    bool operator==(const LiveCodeView&) const = default;
};
LiveCodeView liveCodeAt(const TOTP& totp, Timestamp at);

class VaultLiveCode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString setup READ setup WRITE setSetup NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(int left READ left NOTIFY changed)
    Q_PROPERTY(int period READ period NOTIFY changed)

public:
    explicit VaultLiveCode(QObject* parent = nullptr);
    ~VaultLiveCode() override;
    void setClock(const Clock& clock) { clock_ = &clock; }
    QString setup() const { return setup_; }
    void setSetup(const QString& setup);
    bool valid() const;
    QString code() const { return view_.code; }
    int left() const { return static_cast<int>(view_.left); }
    int period() const { return static_cast<int>(view_.period); }
    // Reads the clock again (the view calls it every second).
    Q_INVOKABLE void tick();

Q_SIGNALS:
    void changed();

private:
    QString setup_;
    std::unique_ptr<TOTP> totp_;
    LiveCodeView view_;
    const Clock* clock_;
};

class VaultEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The vault page makes its editor.")

    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // "new", or the login's id: another login gets a fresh editor.
    Q_PROPERTY(QString key READ key NOTIFY openChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY openChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    Q_PROPERTY(QString sites READ sites WRITE setSites NOTIFY draftChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY draftChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY draftChanged)
    Q_PROPERTY(QString totp READ totp WRITE setTotp NOTIFY draftChanged)
    Q_PROPERTY(bool askEachTime READ askEachTime WRITE setAskEachTime NOTIFY draftChanged)
    Q_PROPERTY(QString site READ site NOTIFY draftChanged)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY draftChanged)
    Q_PROPERTY(QString signInLine READ signInLine NOTIFY draftChanged)
    Q_PROPERTY(bool totpValid READ totpValid NOTIFY draftChanged)
    Q_PROPERTY(bool codeShown READ codeShown NOTIFY draftChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
    // The draft differs from what the editor opened with.
    Q_PROPERTY(bool edited READ edited NOTIFY draftChanged)
    // The delete question, naming the login as typed now.
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY draftChanged)
    // {id, name, title, avatar, on} of the workspace's employees.
    Q_PROPERTY(QVariantList people READ people NOTIFY peopleChanged)
    // {name, action, when} of the five newest uses of a stored login.
    Q_PROPERTY(QVariantList uses READ uses NOTIFY peopleChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit VaultEditorModel(AppModel* model, QObject* parent = nullptr);
    ~VaultEditorModel() override;

    const std::optional<VaultDraft>& draft() const { return draft_; }
    bool isOpen() const { return open_; }
    QString key() const;
    bool isNew() const { return !draft_ || draft_->isNew(); }
    QString name() const;
    void setName(const QString& v);
    QString sites() const;
    void setSites(const QString& v);
    QString username() const;
    void setUsername(const QString& v);
    QString password() const;
    void setPassword(const QString& v);
    QString totp() const;
    void setTotp(const QString& v);
    bool askEachTime() const { return draft_ && draft_->askEachTime; }
    void setAskEachTime(bool v);
    QString site() const;
    QString namePlaceholder() const;
    QString signInLine() const;
    bool totpValid() const { return !draft_ || draft_->totpValid(); }
    bool codeShown() const;
    bool canSave() const { return draft_ && draft_->canSave(); }
    bool edited() const { return open_ && draft_ && opened_ && !(*draft_ == *opened_); }
    QVariantList people() const;
    QVariantList uses() const;
    QString error() const { return error_; }
    bool saving() const { return saving_; }

    Q_INVOKABLE void setPerson(const QString& employeeId, bool on);
    // A new strong password in place of the typed one.
    Q_INVOKABLE void generate();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // After the CEO confirmed; nothing for a new login.
    Q_INVOKABLE void remove();
    QString deleteTitle() const;

Q_SIGNALS:
    void openChanged();
    void draftChanged();
    void peopleChanged();
    void errorChanged();
    void savingChanged();

private:
    void follow();
    void change(const std::function<void(VaultDraft&)>& edit);

    QPointer<AppModel> model_;
    // The draft shown. Once the store closes it the editor is closed (open_ false) but the
    // draft stays, unchanged, for the card to show while it fades out; it takes no edits.
    std::optional<VaultDraft> draft_;
    // The draft as the store opened it.
    std::optional<VaultDraft> opened_;
    bool open_ = false;
    QString error_;
    bool saving_ = false;
};

} // namespace didid
