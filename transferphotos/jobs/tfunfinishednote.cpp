/*
 * Supplies the one shared Wording of the photo-transfer unfinished-run note: its file name comes
 * from TfUnfinished, and its heading and instructions are fixed text.
 */
#include "transferphotos/jobs/tfunfinishednote.h"

#include "transferphotos/jobs/tfunfinished.h"

const CopyRecordNote::Wording &TfUnfinishedNote::wording()
{
    // Built once on first call and returned by reference, so every TfUnfinishedNote constructor
    // and static helper uses the same object.
    static const Wording words{
        TfUnfinished::fileName(),
        QStringLiteral("这个订单的导片还没有完成"),
        QStringLiteral("再次导片时，来源照片没有变、拷贝也没有被改动过的保留，其余的重新拷贝；导片完成后本文件自动删除。\n"
                       "以下各行记录已完成的拷贝和它的来源照片（拷贝的大小、修改时间，来源的大小、修改时间和首尾摘要），"
                       "供再次导片时核对，请不要修改。\n"),
    };
    return words;
}
