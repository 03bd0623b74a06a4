#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include "designsplit/jobs/fjrecords.h"

class FJDataOperate;
class QObject;
class QThreadPool;

// What the planner needs besides the service's reply: the window's mode and
// the choices of its panels when the order's detail arrived.
struct FJPlanInput
{
    int mode = DesignSplit;
    QString splitDirectory;
    QString shopId;
    QString superId;
    QString issjfenjianms;
    // The ticked order as the order list gave it (raw files picked in it).
    OrderData order;
    // The shop's stored product-folder naming rule (design split).
    QJsonArray namingRule;
    // The delivery folders to download (photo delivery).
    bool raw = false;
    bool original = false;
    bool simpleRetouch = false;
    bool simpleRetouchRejects = false;
    bool fineRetouch = true;
};

// What a plan needs of the disks, looked at before it is made and off the
// window's thread (a share may answer slowly or not at all): the order
// folder made, what an earlier run cut short left undone, the folders of
// the mode made, and the share's raw files where the mode copies them.
struct FJOrderFolder
{
    // The order folder looked at (the plan's orderRoot); empty when the
    // detail was no success or names no share.
    QString root;
    // Why the order folder could not be made (a link, no room, ...);
    // empty when it was.
    QString error;
    // The order folder was there before: a plan that comes to nothing
    // leaves it.
    bool rootExisted = false;
    QString redo;
    // The share's "原始档" folder was found, and the files it holds.
    struct ShareFile
    {
        QString path;
        QString name;
    };
    bool shareRawsFound = false;
    QList<ShareFile> shareRaws;
};

// The work one order became.
struct FJPlan
{
    enum class Outcome {
        // Jobs are running and downloads queued; the counts below hold.
        Planned,
        // The detail could not be had: a box with `message`, then the next
        // order.
        ServiceError,
        // The order cannot be worked on: `message` is one line of the final
        // list, then the next order.
        Skipped,
    };
    Outcome outcome = Outcome::Planned;
    QString message;
    // Planned, but part of the order cannot be had: a line of the final list.
    QString warning;
    QString orderRoot;
    // What an earlier run of the order, cut short, left undone (the note it
    // left in the order folder); empty when the order folder has none.
    QString redo;
    int total = 0;
    int copyPicTotal = 0;
    int downImgTotal = 0;
    // Design split without photo copies: the product folders start at once.
    bool startProductsNow = false;
    // Skipped, and the order folder (orderRoot) was made by this plan's
    // look at the disks: it goes again while nothing is in it
    // (removeEmptyOrderFolder, off the window's thread).
    bool removeRoot = false;
};

// Turns the service's full detail of one order ("orderphotodetail") into
// work, in two halves: prepareFolder() looks at the disks (makes the order
// folder, reads what an earlier run cut short left undone, lists the
// share's raw files), off the window's thread; plan() then keeps the reply
// for the production sheet, resets the pool and starts the copy jobs on it
// (reporting to owner, passing data's gate), queues the pictures to
// download in data and fills its products, touching no disk. No widgets:
// the window hands in its panels' choices.
namespace FJOrderPlanner {

FJOrderFolder prepareFolder(bool ok, const QJsonDocument &reply, const FJPlanInput &input);

FJPlan plan(bool ok, const QJsonDocument &reply, const FJPlanInput &input, const FJOrderFolder &folder,
            FJDataOperate &data, QThreadPool *pool, QObject *owner);

// Both halves in a row on the calling thread, and the removal of an order
// folder the plan made for nothing: for callers that may wait on the disk.
FJPlan plan(bool ok, const QJsonDocument &reply, const FJPlanInput &input, FJDataOperate &data, QThreadPool *pool,
            QObject *owner);

// Takes back an order folder a plan made and nothing went into: only empty
// folders go, links are not followed. Looks at the disk.
void removeEmptyOrderFolder(const QString &orderRoot);

// The order folder's name, "<number>-服务<times> <man>-<woman> <pickup>",
// cleaned for the file system.
QString orderFolderName(const QJsonObject &order);

// The barcode picture's address of an order.
QString barcodeUrl(const QString &orderPhotoId, const QString &shopId, const QString &superId);

} // namespace FJOrderPlanner
