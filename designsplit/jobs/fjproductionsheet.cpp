/*
 * Builds the HTML of an order's production sheet from service JSON and prints it to a PDF. html()
 * appends the sections in print order: head, title with barcode, order table, requirements, marked
 * photos, one urgent and one normal product table per visit, selected and base photo grids, then
 * closing lines. Each helper returns a markup string, and service values go through esc or val
 * before they enter it, except the shop's own markup fields. Every picture address comes from the
 * PictureSource callable, called with a Picture kind and the picture's JSON object. The older flag
 * switches cells, grids and counts to the alternate layout, and print() renders through
 * SheetDocument into a temporary PDF before handing the bytes to Confined::writeFile.
 */
#include "designsplit/jobs/fjproductionsheet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "base/confined.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "designsplit/jobs/fjlog.h"

namespace {

// A missing key, or a value that is not a JSON string (a number included), gives an empty string,
// because QJsonValue::toString returns an empty string for any other type.
QString str(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

// A service value as HTML text.
QString esc(const QJsonObject &object, const QString &key)
{
    return str(object, key).toHtmlEscaped();
}

// Reads order[key] as an object and takes its "timeTxt"; empty when the key is missing or not an
// object.
QString timeTxt(const QJsonObject &order, const QString &key)
{
    return str(order.value(key).toObject(), QStringLiteral("timeTxt"));
}

// ":00" is what the service sends for a view or pickup time nobody set.
QString unlessUnset(const QString &time)
{
    return time == QLatin1String(":00") ? QString() : time;
}

// Appends the period in brackets: date "D" with period "pm" gives "D(pm)". An empty period, or the
// unset ":00", leaves the date alone.
QString withPeriod(const QString &date, const QString &period)
{
    if (period.isEmpty() || period == QLatin1String(":00"))
        return date;
    return date + QLatin1Char('(') + period + QLatin1Char(')');
}

// One of the four quarter-width cells of an order-table row. Label and value are put in as given,
// so callers pass values that are already escaped.
QString infoCell(const QString &label, const QString &value)
{
    return QStringLiteral("    <td class=\"td_thin\" width=\"25%\"><div align=\"left\">") + label
           + QStringLiteral(":   ") + value + QStringLiteral("</div></td>");
}

// A cell spanning all four columns of the order table; align is written into the div's align
// attribute.
QString fullCell(const QString &label, const QString &value, const QString &align)
{
    return QStringLiteral("    <td class=\"td_thin\" colspan=\"4\"><div align=\"") + align + QStringLiteral("\">")
           + label + QStringLiteral(":   ") + value + QStringLiteral("</div></td>");
}

// Cells are joined with nothing between them; the caller decides how many cells a row has.
QString row(const QStringList &cells)
{
    return QStringLiteral("  <tr>") + cells.join(QString()) + QStringLiteral("  </tr>");
}

// An order value as HTML text.
QString val(const QJsonObject &order, const char *key)
{
    // Takes a Latin-1 key so the many field lookups below can pass plain string literals.
    return esc(order, QString::fromLatin1(key));
}

using Picture = FJProductionSheet::Picture;
using PictureSource = FJProductionSheet::PictureSource;

// No-break space, used in the urgent grids' row prefixes next to an ordinary space.
const QChar kNbsp(0x00a0);

// The older layout only swaps the order of the two meta tags; the rest of the head is the same.
// The centred div opened at the end stays open until closing() closes it after the signature
// table.
QString documentHead(bool older)
{
    QString h = QStringLiteral("<HTML><head>");
    if (older) {
        h += QStringLiteral("<meta http-equiv=\"Content-Language\" content=\"zh-cn\">"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb232\">");
    } else {
        h += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb232\">"
                            "<meta http-equiv=\"Content-Language\" content=\"zh-cn\">");
    }
    h += QStringLiteral("<title></title>"
                        "<style type=\"text/css\"><!--\n"
                        ".style1 {font-size: 24px; font-weight: bold;}\n"
                        ".style2 {font-size: 16px; font-weight: bold;}\n"
                        ".style4 {font-size: 16px; font-weight: bold;}\n"
                        ".style3 {font-size: 12px;}\n"
                        ".justify1 {display: inline-block; width: 100%; overflow: hidden;}\n"
                        "body,td,th {font-size: 14px;}\n"
                        "p { margin: 0px; padding: 0px;}\n"
                        "--></style>"
                        "</head><body leftmargin=\"0\"><div align=\"center\">");
    return h;
}

// The order number, the couple, the package and the order's dates.
QString orderRows(const QJsonObject &o)
{
    QString sampleTime;
    // The sample time is shown only when both hour and minute are present: "10" and "30" give
    // "10:30". Otherwise it stays empty and the cell holds only the date.
    if (!str(o, QStringLiteral("samplestarttime")).isEmpty() && !str(o, QStringLiteral("samplestartmin")).isEmpty())
        sampleTime = val(o, "samplestarttime") + QLatin1Char(':') + val(o, "samplestartmin");
    // The unset ":00" is dropped before escaping, so an unset view time shows nothing after the
    // date.
    const QString retouchView = unlessUnset(timeTxt(o, QStringLiteral("kanjinxiuarea"))).toHtmlEscaped();
    const QString proofView = unlessUnset(timeTxt(o, QStringLiteral("kanbanarea"))).toHtmlEscaped();

    // Order number with the service visit and total visits: servicetimes "2" and count "3" give
    // "(服务次:2/3)" after the key.
    QString h = row({fullCell(QStringLiteral("订单号"),
                              val(o, "orderpayforkey") + QStringLiteral("(服务次:") + val(o, "servicetimes")
                                  + QLatin1Char('/') + val(o, "count") + QLatin1Char(')'),
                              QStringLiteral("center"))});
    // Each row below has four info cells, matching the four-column order table.
    h += row({infoCell(QStringLiteral("男士"), val(o, "mname")), infoCell(QStringLiteral("手机"), val(o, "mphone")),
              infoCell(QStringLiteral("女士"), val(o, "wname")), infoCell(QStringLiteral("手机"), val(o, "wphone"))});
    h += row({infoCell(QStringLiteral("套系"), val(o, "s2_name")), infoCell(QStringLiteral("预约店"), val(o, "mssid")),
              infoCell(QStringLiteral("服务店"), val(o, "servershopid")),
              infoCell(QStringLiteral("预约日期"), val(o, "booktime"))});
    h += row({infoCell(QStringLiteral("拍照日期"), val(o, "photodate")),
              infoCell(QStringLiteral("选片日期"), val(o, "selectphotodate") + QLatin1Char(' ') + sampleTime),
              infoCell(QStringLiteral("看精修日期"), val(o, "checktruing") + QLatin1Char(' ') + retouchView),
              infoCell(QStringLiteral("看版日期"), val(o, "comparedate") + QLatin1Char(' ') + proofView)});
    return h;
}

// The shop's people on the order and the photo counts agreed.
QString staffRows(const QJsonObject &o)
{
    QString h = row({infoCell(QStringLiteral("门市"), val(o, "booksuccess")),
                     infoCell(QStringLiteral("网约"), val(o, "wxname")),
                     infoCell(QStringLiteral("推广"), val(o, "tuiguangname")),
                     infoCell(QStringLiteral("选片师"), val(o, "selectphoto"))});
    h += row({infoCell(QStringLiteral("对比片选中张数"), val(o, "yqnumber")),
              infoCell(QStringLiteral("相册P数"), val(o, "goodpnumber")),
              infoCell(QStringLiteral("套系约定精修"), val(o, "vipphotonumber")),
              infoCell(QStringLiteral("已选张数"), val(o, "yx_number"))});
    h += row({infoCell(QStringLiteral("摄影师"), val(o, "role1")), infoCell(QStringLiteral("摄像师"), val(o, "role17")),
              infoCell(QStringLiteral("化妆师"), val(o, "role2")), infoCell(QStringLiteral("男士邮箱"), val(o, "mmail"))});
    h += row({infoCell(QStringLiteral("摄助"), val(o, "role3")), infoCell(QStringLiteral("剪辑师"), val(o, "role16")),
              infoCell(QStringLiteral("化助"), val(o, "role4")), infoCell(QStringLiteral("女士邮箱"), val(o, "wmail"))});
    // Two empty cells keep this row at four cells like the others.
    h += row({infoCell(QStringLiteral("精修师"), val(o, "role9name")),
              infoCell(QStringLiteral("转档师"), val(o, "role6name")), infoCell(QString(), QString()),
              infoCell(QString(), QString())});
    return h;
}

// The money, the designers, the delivery and what was bought.
QString salesRows(const QJsonObject &o, bool older)
{
    QString h = row({infoCell(QStringLiteral("预约金额"), val(o, "order_price")),
                     infoCell(QStringLiteral("二销总额"), val(o, "twosales")),
                     infoCell(QStringLiteral("二销欠款"), val(o, "dept")),
                     infoCell(QStringLiteral("支付方式"), val(o, "pay_type"))});
    h += row({infoCell(QStringLiteral("样前对比片"), val(o, "tiaose")),
              infoCell(QStringLiteral("样后修片师"), val(o, "tiaoxiu")), infoCell(QStringLiteral("设计师"), val(o, "sheji")),
              infoCell(QStringLiteral("发货日期"), val(o, "getphotodate_html") + QLatin1Char(' ')
                                                     + timeTxt(o, QStringLiteral("getphotoarea")).toHtmlEscaped())});
    QStringList bought{infoCell(QStringLiteral("购买毛底张数"), val(o, "buynumber")),
                       infoCell(QStringLiteral("赠送精修张数"), val(o, "activenumber")),
                       infoCell(QStringLiteral("购买精修张数"), val(o, "morephotonumber"))};
    // Only the older layout gets a fourth cell, in red; without it this row has three cells.
    if (older) {
        bought << QStringLiteral("    <td class=\"td_thin\" width=\"25%\" style=\"color: #FF3300;\"><div "
                                 "align=\"left\">质检日期:   ")
                      + val(o, "qualitytime") + QStringLiteral("</div></td>");
    }
    h += row(bought);
    return h;
}

// The delivery address, from the province down to the street.
QString recipientRow(const QJsonObject &o)
{
    // The province, city and county names come from the "areaname" of nested objects and are
    // joined with no space, then the street address follows. A missing level contributes nothing.
    const QString address = esc(o.value(QLatin1String("provinceid")).toObject(), QStringLiteral("areaname"))
                            + esc(o.value(QLatin1String("cityid")).toObject(), QStringLiteral("areaname"))
                            + esc(o.value(QLatin1String("countyid")).toObject(), QStringLiteral("areaname"))
                            + val(o, "address");
    return row({fullCell(QStringLiteral("收件人姓名"),
                         val(o, "recipients") + QStringLiteral("     电话：") + val(o, "sj_tel")
                             + QStringLiteral("    地址：") + address,
                         QStringLiteral("left"))});
}

// The bordered four-column table sits inside an outer borderless one-cell table, and a break
// follows it.
QString orderInfo(const QJsonObject &o, bool older)
{
    return QStringLiteral("<table width=\"100%\" border=\"0\"><tr><td>"
                          "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"1\">")
           + orderRows(o) + staffRows(o) + salesRows(o, older) + recipientRow(o)
           + QStringLiteral("</table></td></tr></table><BR>");
}

QString sectionTitle(const QString &title)
{
    return QStringLiteral("<table width=\"100%\"  border=\"0\"><tr>    <td align=\"left\"><span class=\"style2\">")
           + title + QStringLiteral("</span></td></tr></table>");
}

// The body is put in unescaped, so each caller decides whether it is literal text or markup.
QString textSection(const QString &title, const QString &body)
{
    return sectionTitle(title)
           + QStringLiteral("<table width=\"100%\" cellspacing=\"0\" border=\"1\">  <tr>  <td align=\"left\"><span>")
           + body + QStringLiteral("&nbsp;</span></td></tr></table><BR>");
}

// The order's overall requirements and the shop's consumption statement,
// each only when there is one.
QString requirementSections(const QJsonObject &o)
{
    // Escaping first and replacing newlines after keeps the inserted <BR> as markup while the
    // description's own text stays literal; escaping does not touch newlines.
    QString description = val(o, "orderdescr");
    description.replace(QLatin1Char('\n'), QLatin1String("<BR>"));
    QString h;
    // The section is left out entirely for an empty description.
    if (!description.isEmpty())
        h += textSection(QStringLiteral("总体要求"), description);
    // The shop writes its consumption statement as markup.
    const QString consumption = str(o, QStringLiteral("consumption_statement"));
    if (!consumption.isEmpty())
        h += textSection(QStringLiteral("消费要求"), consumption);
    return h;
}

// The numbered retouching notes of a marked photo; a remark that is not a
// list of notes gives none.
QString retouchNotes(const QString &remark)
{
    QString h;
    const QJsonArray notes = K::instance()->parseJsonArray(remark);
    for (int j = 0; j < notes.size(); ++j) {
        // Both placeholders are filled in one arg() call, so a note holding "%1" stays literal;
        // the whole line is escaped after. Notes with texts "a" and "b" give "<li>1. a</li><li>2.
        // b</li>".
        h += QStringLiteral("<li>")
             + QStringLiteral("%1. %2")
                   .arg(QString::number(j + 1), str(notes.at(j).toObject(), QStringLiteral("text")))
                   .toHtmlEscaped()
             + QStringLiteral("</li>");
    }
    return h;
}

// The shop's disclaimer, the signature lines and the time of printing.
QString closing(const QJsonObject &o)
{
    // The disclaimer is the shop's own markup.
    QString h = QStringLiteral("<table width=\"100%\"  border=\"0\"><tr>    <td align=\"left\"><span>")
                + str(o, QStringLiteral("shopdisclaimer")) + QStringLiteral("<BR></span></td></tr></table><BR>");
    // The selector's name is escaped; the other signature places are blank lines. The closing div
    // tag here ends the div opened in documentHead.
    h += QStringLiteral("<table width=\"100%\" border=\"0\"><tr>"
                        "    <td align=\"left\" class=\"style2\" width=\"18%\">选片人：")
         + val(o, "selectphotoname")
         + QStringLiteral("</td>"
                          "    <td align=\"left\" class=\"style2\" width=\"25%\">核单员：___________&nbsp;</td>"
                          "    <td align=\"left\" class=\"style2\" width=\"25%\">收发人：___________&nbsp;</td>"
                          "    <td align=\"left\" class=\"style2\" width=\"32%\">客人确认签名：___________&nbsp;</td>"
                          "</tr></table></div><BR>");
    // The timestamp is the moment html() runs, not the moment the order was made; the body and
    // document end here.
    h += QStringLiteral("<div style=\"font-size:12px\" align=\"center\"><p align=\"right\">")
         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
         + QStringLiteral("</p></div></body></HTML>");
    return h;
}

// A grid of pictures, six to a row.
struct GridStyle
{
    // Written before every group of six cells and after the sixth cell of a group.
    QString rowOpen;
    QString rowClose;
    // Each cell opener ends inside an open src=" attribute, which pictureCell fills and closes.
    QString cellOpen;
    QString cellClose;
    // Empty cells that fill a short last row up to six (none when null).
    QString padding;
    // Whether a short last row is closed.
    bool closeShort = false;
};

// The address from source is escaped and the quote after it closes the src attribute the opener
// left open, then the image name follows on its own line before the closer.
QString pictureCell(const PictureSource &source, const QString &opener, Picture kind, const QJsonObject &picture,
                    const QString &closer)
{
    return opener + source(kind, picture).toHtmlEscaped() + QStringLiteral("\"><br>")
           + esc(picture, QStringLiteral("img_name")) + closer;
}

// Eight pictures: a row opens at index 0 and closes after index 5, a second opens at 6 and holds 6
// and 7. rest is then 2, so four padding cells are added when padding is set, and rowClose only
// when closeShort. Exactly six or twelve pictures give rest 0 and no extra markup; no pictures
// give an empty string.
QString pictureGrid(const PictureSource &source, const QJsonArray &pictures, Picture kind, const GridStyle &style)
{
    QString g;
    for (int k = 0; k < pictures.size(); ++k) {
        if (k % 6 == 0)
            g += style.rowOpen;
        g += pictureCell(source, style.cellOpen, kind, pictures.at(k).toObject(), style.cellClose);
        if (k % 6 == 5)
            g += style.rowClose;
    }
    const int rest = pictures.size() % 6;
    // A null padding, the GridStyle default, means no padding; an empty but non-null string would
    // still be added six minus rest times.
    if (rest != 0 && !style.padding.isNull()) {
        for (int k = rest; k < 6; ++k)
            g += style.padding;
    }
    if (rest != 0 && style.closeShort)
        g += style.rowClose;
    return g;
}

// The selected or base photos at the end of the sheet, with their number.
QString photoSection(const PictureSource &source, const QString &title, const QJsonArray &photos, Picture kind,
                     const QString &cellOpener)
{
    // Photo grids neither pad nor close a short last row.
    const GridStyle style{QStringLiteral("  <tr bgcolor=\"#FFFFFF\">"),
                          QStringLiteral("  </tr>"),
                          cellOpener,
                          QStringLiteral("<BR>&nbsp;</div></td>"),
                          QString(),
                          false};
    // The title carries the photo count, e.g. 14 photos give "（14张）".
    return QStringLiteral("<BR><p align=\"center\"><span class=\"style2\">") + title + QStringLiteral(" （")
           + QString::number(photos.size()) + QStringLiteral("张）&nbsp;</span></p>")
           + QStringLiteral("<table style=\"margin-right:auto; margin-left: -20px;\" width=\"100%\"  "
                            "border=\"0\" cellspacing=\"0\" cellpadding=\"1\">")
           + pictureGrid(source, photos, kind, style) + QStringLiteral("</table><BR>");
}

QString headCell(const QString &width, const QString &title)
{
    return QStringLiteral("    <td width=\"") + width + QStringLiteral("\"><div align=\"center\">") + title
           + QStringLiteral("</div></td>");
}

// The column titles of a product table.
QString headRow(bool urgent)
{
    // Ten column titles, matching the ten cells of a product row. The urgent table narrows the
    // requirements column from 25% to 20%.
    return QStringLiteral("  <tr bgcolor=\"#CCCCCC\">") + headCell(QStringLiteral("5%"), QStringLiteral("序号"))
           + headCell(QStringLiteral("10%"), QStringLiteral("名称")) + headCell(QStringLiteral("5%"), QStringLiteral("类别"))
           + headCell(QStringLiteral("5%"), QStringLiteral("P数")) + headCell(QStringLiteral("5%"), QStringLiteral("加P数"))
           + headCell(QStringLiteral("5%"), QStringLiteral("张数")) + headCell(QStringLiteral("5%"), QStringLiteral("数量"))
           + headCell(urgent ? QStringLiteral("20%") : QStringLiteral("25%"), QStringLiteral("制作要求"))
           + headCell(QStringLiteral("15%"), QStringLiteral("产品说明(对内)"))
           + headCell(QStringLiteral("20%"), QStringLiteral("授权备注(对外)")) + QStringLiteral("  </tr>");
}

// The cells shared by product and sub-product rows after the type cell;
// in is put before each cell. Only photo books (type 33) have page counts.
QString detailCells(const QJsonObject &item, const QString &in, bool normalEmpties)
{
    QString c;
    // Type 33 fills the three page cells from goodpnumber, p_num and goodpagenumber; any other
    // type gets three empty cells, with or without the in prefix. The four cells after them make
    // seven in all, which with the number, name and type cells gives the header's ten.
    if (str(item, QStringLiteral("goodtypeid")) == QLatin1String("33")) {
        c += in + QStringLiteral("<td align=\"center\">") + esc(item, QStringLiteral("goodpnumber")) + QStringLiteral("</td>");
        c += in + QStringLiteral("<td align=\"center\">") + esc(item, QStringLiteral("p_num")) + QStringLiteral("</td>");
        c += in + QStringLiteral("<td align=\"center\" class=\"style2\">") + esc(item, QStringLiteral("goodpagenumber"))
             + QStringLiteral("</td>");
    } else if (normalEmpties) {
        c += in + QStringLiteral("<td align=\"center\"></td>") + in + QStringLiteral("<td align=\"center\"></td>") + in
             + QStringLiteral("<td align=\"center\" class=\"style2\"></td>");
    } else {
        c += QStringLiteral("<td align=\"center\"></td><td align=\"center\"></td><td align=\"center\"></td>");
    }
    c += in + QStringLiteral("<td align=\"center\" class=\"style2\">") + esc(item, QStringLiteral("goodamount"))
         + QStringLiteral("</td>");
    c += in + QStringLiteral("<td align=\"left\">") + esc(item, QStringLiteral("descr")) + QStringLiteral("</td>");
    c += in + QStringLiteral("<td align=\"left\">") + esc(item, QStringLiteral("goodremark")) + QStringLiteral("</td>");
    c += in + QStringLiteral("<td align=\"left\">") + esc(item, QStringLiteral("auth_remark")) + QStringLiteral("</td>");
    return c;
}

// The grids of a product table: the pictures of each sub-product and of
// each product.
struct TableGrids
{
    // Pictures of sub-products, drawn below each sub-product row.
    GridStyle sub;
    // Pictures of the product itself, drawn after its sub-products.
    GridStyle product;
};

QString wideCell()
{
    // A sixth-width cell with an 83 by 83 image, ending inside the src attribute like every cell
    // opener.
    return QStringLiteral("<td width=\"16.67%\" style=\"text-align: center; vertical-align: top; "
                          "padding: 5px;\"><div align=\"center\"><span class=\"style3\"><img "
                          "width=\"83\" height=\"83\" src=\"");
}

QString widePadding()
{
    // An empty sixth-width cell used as padding for a short last row.
    return QStringLiteral("<td width=\"16.67%\" style=\"text-align: center;\">&nbsp;</td>");
}

// The dispatcher's own layout: narrow cells, short rows left open.
TableGrids olderGrids(bool urgent)
{
    // Only the normal table's product cells get the four-space indent; neither grid pads or closes
    // a short row.
    const QString indent = urgent ? QString() : QStringLiteral("    ");
    const QString cell = QStringLiteral("<td width=5%><div align=\"center\"><span class=\"style3\"><img width=\"83\" src=\"");
    return {{QStringLiteral("  <tr bgcolor=\"#FFFFFF\">"), QStringLiteral("  </tr>"),
             QStringLiteral("    <td  width=5%><div align=\"center\"><span class=\"style3\"><img width=\"83\" src=\""),
             QStringLiteral("</div></td>"), QString(), false},
            {urgent ? QStringLiteral("<tr bgcolor=\"#FFFFFF\">") : QStringLiteral("  <tr bgcolor=\"#FFFFFF\">"),
             urgent ? QStringLiteral("</tr>") : QStringLiteral("  </tr>"), indent + cell, QStringLiteral("</div></td>"),
             QString(), false}};
}

TableGrids urgentGrids()
{
    // Urgent rows are prefixed with an ordinary space and a no-break space, and cells with two of
    // those pairs.
    const QString nb = QStringLiteral(" ") + kNbsp;
    return {{QStringLiteral("  <tr bgcolor=\"#FFFFFF\">"), QStringLiteral("  </tr>"), QStringLiteral("    ") + wideCell(),
             QStringLiteral("</span></div></td>"), QStringLiteral("    ") + widePadding(), true},
            {nb + QStringLiteral("<tr bgcolor=\"#FFFFFF\">"), nb + QStringLiteral("</tr>"), nb + nb + wideCell(),
             QStringLiteral("</span></div></td>"), nb + nb + widePadding(), true}};
}

TableGrids normalGrids()
{
    // The sub-product grid closes short rows without padding them; the product grid both pads and
    // closes them.
    return {{QStringLiteral("<tr>"), QStringLiteral("</tr>"),
             QStringLiteral("<td width=\"16.67%\" style=\"text-align: center; vertical-align: top;\"><span "
                            "class=\"style3\"><img width=\"83\" height=\"83\" src=\""),
             QStringLiteral("</span></td>"), QString(), true},
            {QStringLiteral("  <tr bgcolor=\"#FFFFFF\">"), QStringLiteral("  </tr>"),
             QStringLiteral("    <td width=\"16.67%\" style=\"text-align: center; vertical-align: top; "
                            "padding: 5px;\"><div align=\"center\"><span class=\"style3\"><img width=\"83\" "
                            "height=\"83\" style=\"border: 1px solid transparent;\" src=\""),
             QStringLiteral("</span></div></td>"), QStringLiteral("    ") + widePadding(), true}};
}

QString narrowWrapper()
{
    // The inner table every picture grid of the older or urgent layout sits in.
    return QStringLiteral("<table width=100%  border=0 cellspacing=0 cellpadding=1;>");
}

QString wrapperClose()
{
    // Closes the inner table and the cell and row the caller opened with its "<tr><td
    // colspan=...>".
    return QStringLiteral("</table></td> &nbsp; </tr>");
}

// The pages a photo book (type 33) adds to the older layout's photo count.
int pages(const QJsonObject &item)
{
    // Type 33 with goodpagenumber "30" adds 30; other types add 0, and so does a page number that
    // is not an integer, since toInt then returns 0.
    if (str(item, QStringLiteral("goodtypeid")) != QLatin1String("33"))
        return 0;
    return str(item, QStringLiteral("goodpagenumber")).toInt();
}

// The product rows of one table (urgent or normal) of a visit, and the
// counts of its total line.
class ProductRows
{
public:
    // The grids are chosen once: the older layout first, then urgent or normal. source is held by
    // reference and must outlive this object.
    ProductRows(const PictureSource &source, bool older, bool urgent)
        : m_source(source)
        , m_older(older)
        , m_urgent(urgent)
        , m_grids(older ? olderGrids(urgent) : urgent ? urgentGrids() : normalGrids())
    {
    }

    // Every product of the visit is counted; only the table's own are shown.
    void add(const QJsonObject &product)
    {
        // Counting happens before the belongs check, so a product the table does not show can
        // still add to the totals.
        const bool shown = belongs(product);
        count(product, shown);
        if (!shown)
            return;
        // Row numbers start at 1 and count only shown products.
        ++m_rowNumber;
        m_markup += productRow(product);
        m_markup += subProductRows(product);
        m_markup += productPictures(product);
    }

    QString markup() const { return m_markup; }

    // The older layout spans ten columns after the title cell, the newer nine. The closing table
    // tag ends the table tableTitle opened.
    QString totalRow() const
    {
        return QStringLiteral("<tr><td><div align=\"center\">总计</div></td>")
               + (m_older ? QStringLiteral("<td colspan=\"10\">") : QStringLiteral("<td colspan=\"9\">"))
               + QStringLiteral("<div align=\"center\">产品总数:") + QString::number(m_products)
               + QStringLiteral("件, 选中总张数共") + QString::number(m_photos)
               + QStringLiteral("张</div></td></tr></table><BR>");
    }

private:
    bool belongs(const QJsonObject &product) const
    {
        // An urgent table takes "1" or "加急"; a normal one takes "0" or an empty flag. Any other
        // value is shown in neither table.
        const QString flag = str(product, QStringLiteral("isurgent"));
        return m_urgent ? (flag == QLatin1String("1") || flag == QStringLiteral("加急"))
                        : (flag == QLatin1String("0") || flag.isEmpty());
    }

    // The older layout counts every product as one and photo books by their
    // pages; the newer counts the pieces of a set (type 40) and the pictures,
    // in an urgent table those of the products it does not show too.
    void count(const QJsonObject &product, bool shown)
    {
        // Newer urgent table, hidden product with 4 imgs: photos +4 and nothing else. Newer shown
        // set (type 40) with 3 subs of 2 pictures each and 1 img: products +3, photos 1+6 = 7.
        // Older shown type 33 product of 20 pages with one type 33 sub of 10: products +1, photos
        // +30; its imgs are not counted.
        const QJsonArray subs = product.value(QLatin1String("son_good")).toArray();
        if (!m_older && (m_urgent || shown))
            m_photos += product.value(QLatin1String("imgs")).toArray().size();
        if (!shown)
            return;
        if (m_older) {
            m_products += 1;
            m_photos += pages(product);
            for (const QJsonValue &sub : subs)
                m_photos += pages(sub.toObject());
        } else {
            m_products += str(product, QStringLiteral("goodtypeid")) == QLatin1String("40") ? subs.size() : 1;
            for (const QJsonValue &sub : subs)
                m_photos += sub.toObject().value(QLatin1String("picpath")).toArray().size();
        }
    }

    QString productRow(const QJsonObject &product) const
    {
        // Urgent rows carry no indentation; the normal table indents cells by four spaces and rows
        // by two.
        const QString in = m_urgent ? QString() : QStringLiteral("    ");
        const QString rowIndent = m_urgent ? QString() : QStringLiteral("  ");
        return rowIndent + QStringLiteral("<tr>") + in + QStringLiteral("<td align=\"center\">")
               + QString::number(m_rowNumber) + QStringLiteral("</td>") + in
               + QStringLiteral("<td align=\"left\" class=\"style2\">") + esc(product, QStringLiteral("goodname"))
               + QStringLiteral("</td>") + in + QStringLiteral("<td align=\"left\">")
               + esc(product, QStringLiteral("goodtypename")) + QStringLiteral("</td>")
               + detailCells(product, in, !m_urgent) + rowIndent + QStringLiteral("</tr>");
    }

    QString subProductRows(const QJsonObject &product) const
    {
        const QJsonArray subs = product.value(QLatin1String("son_good")).toArray();
        QString h;
        for (int s = 0; s < subs.size(); ++s) {
            const QJsonObject sub = subs.at(s).toObject();
            h += QStringLiteral(" <tr>");
            // Only the first sub-product row opens a cell spanning the rows subRowSpan counts.
            if (s == 0)
                h += QStringLiteral("    <td rowspan=\"") + QString::number(subRowSpan(subs))
                     + QStringLiteral("\" style=\"height: 0px \"  /td>");
            // Sub-product rows show the sub's goodtype, where the product row shows goodtypename,
            // and always use indented empty page cells.
            h += QStringLiteral("    <td align=\"left\" class=\"style2\">") + esc(sub, QStringLiteral("goodname"))
                 + QStringLiteral("</td>    <td align=\"left\">") + esc(sub, QStringLiteral("goodtype"))
                 + QStringLiteral("</td>") + detailCells(sub, QStringLiteral("    "), true) + QStringLiteral(" </tr>");
            h += subPictures(sub.value(QLatin1String("picpath")).toArray());
        }
        return h;
    }

    // Normal table, 3 subs of which 2 have pictures: 3+2 = 5. Newer urgent: 2*3+2 = 8. Older
    // urgent with 5 pictures in all: 6+5 = 11. A normal table uses the first rule in both layouts.
    int subRowSpan(const QJsonArray &subs) const
    {
        int withPictures = 0;
        int pictureTotal = 0;
        for (const QJsonValue &sub : subs) {
            const int n = sub.toObject().value(QLatin1String("picpath")).toArray().size();
            pictureTotal += n;
            if (n > 0)
                ++withPictures;
        }
        if (!m_urgent)
            return subs.size() + withPictures;
        return m_older ? 2 * subs.size() + pictureTotal : 2 * subs.size() + withPictures;
    }

    QString subPictures(const QJsonArray &pictures) const
    {
        // The older or urgent layout always emits a wrapper row, even for no pictures; a second
        // wrapper with the grid is added only when there are pictures.
        if (m_urgent || m_older) {
            const QString wrapperOpen = QStringLiteral("<tr><td colspan=\"10\"> ") + narrowWrapper();
            QString h = wrapperOpen;
            if (!pictures.isEmpty())
                h += wrapperOpen + pictureGrid(m_source, pictures, Picture::SubProduct, m_grids.sub) + wrapperClose();
            return h + wrapperClose();
        }
        // The newer normal table adds nothing for a sub-product without pictures.
        if (pictures.isEmpty())
            return QString();
        return QStringLiteral("<tr><td colspan=\"9\"> <table width=\"100%\" border=\"0\" cellspacing=\"5\" "
                              "cellpadding=\"5\">")
               + pictureGrid(m_source, pictures, Picture::SubProduct, m_grids.sub) + QStringLiteral("</table></td></tr>");
    }

    QString productPictures(const QJsonObject &product) const
    {
        QString h;
        // A wrapper row is emitted for every shown product, even one with no imgs; the newer
        // normal table uses a fixed-layout table with separate borders.
        if (m_urgent || m_older) {
            h = (m_urgent ? QStringLiteral("<tr><td colspan=\"10\">") : QStringLiteral("<tr><td colspan=\"10\"> "))
                + narrowWrapper();
        } else {
            h = QStringLiteral("<tr><td colspan=\"9\"> <table width=\"100%\" border=\"0\" cellspacing=\"3\" "
                               "cellpadding=\"5\" style=\"table-layout: fixed; border-collapse: separate;\">");
        }
        const QJsonArray pictures = product.value(QLatin1String("imgs")).toArray();
        return h + pictureGrid(m_source, pictures, Picture::Product, m_grids.product) + wrapperClose();
    }

    // Refers to the sheet's own source, which lives while productTable builds its rows.
    const PictureSource &m_source;
    const bool m_older;
    const bool m_urgent;
    const TableGrids m_grids;
    // Rows of shown products only, in the order add() received them.
    QString m_markup;
    int m_rowNumber = 0;
    int m_products = 0;
    int m_photos = 0;
};

// Only pictures the sheet embeds itself are loaded: a file path or address
// in the shop's own markup (the disclaimer) pulls nothing into the PDF.
class SheetDocument : public QTextDocument
{
public:
    // Removes every picture that is not a data: URL. Qt's image handler
    // reads a picture whose resource did not load straight from the file
    // system, past loadResource(), so such pictures must not stay in the
    // document at all.
    void dropForeignImages()
    {
        // Positions are gathered first and removed from the last to the first, so each removal
        // leaves the positions still to be removed unchanged.
        QList<QPair<int, int>> spans;
        for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                // The data: check ignores case, as loadResource's scheme check does.
                if (format.isImageFormat()
                    && !format.toImageFormat().name().startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                    spans.append({fragment.position(), fragment.length()});
            }
        }
        QTextCursor cursor(this);
        for (int i = spans.size() - 1; i >= 0; --i) {
            cursor.setPosition(spans.at(i).first);
            cursor.setPosition(spans.at(i).first + spans.at(i).second, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        // Only data: URLs reach the base loader; every other name loads nothing.
        if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
            return QTextDocument::loadResource(type, name);
        // The name is cut to 200 characters for the log; an empty name is not logged.
        if (!name.isEmpty())
            qCDebug(lcDesignSplit) << "明细制作单忽略外部资源:" << name.toString().left(200);
        return QVariant();
    }
};

} // namespace

// The source callable is moved in; the layout flag stays fixed for the sheet's life.
FJProductionSheet::FJProductionSheet(const Data &data, PictureSource source, bool older)
    : m_data(data)
    , m_source(std::move(source))
    , m_older(older)
{
}

QString FJProductionSheet::html() const
{
    QString h;
    // Room for 1,048,576 characters is reserved up front to avoid repeated reallocation as the
    // sections are appended.
    h.reserve(1 << 20);
    h += documentHead(m_older);
    h += titleBlock();
    h += orderInfo(m_data.order, m_older);
    h += requirementSections(m_data.order);
    h += markedSection();
    h += productTables();
    h += photoSections();
    h += closing(m_data.order);
    return h;
}

// The shop's name and the order's barcode.
QString FJProductionSheet::titleBlock() const
{
    // Three equal columns: an empty one, the shop name, and the barcode, whose address source
    // gives for an empty object.
    return QStringLiteral("<table width=\"100%\" border=\"0\"><tr><td width=\"33%\"></td>"
                          "<td width=\"33%\" align=\"center\"><span align=\"center\" class=\"style1\">")
           + val(m_data.order, "shopname")
           + QStringLiteral("</span></td><td width=\"33%\"><img  align=\"center\"  src=\"")
           + m_source(Picture::Barcode, QJsonObject()).toHtmlEscaped()
           + QStringLiteral("\" /></td></tr></table><br>");
}

// The marked photos with their retouching notes, two to a row.
QString FJProductionSheet::markedSection() const
{
    const QJsonArray &photos = m_data.markedPhotos;
    // No section, not even the title, when there are no marked photos.
    if (photos.isEmpty())
        return QString();
    QString h = sectionTitle(QStringLiteral("调修要求"));
    h += QStringLiteral("<table cellspacing=\"0\" cellspacing=\"10\" cellpadding=\"10\" width=\"100%\" frame=\"box\">");
    for (int i = 0; i < photos.size(); ++i) {
        const QJsonObject marked = photos.at(i).toObject();
        // An even index opens a row and an odd one closes it: three photos give a row of 0 and 1,
        // then one holding 2.
        if (i % 2 == 0)
            h += QStringLiteral("<tr>");
        h += QStringLiteral("<td><img style=\"margin-right: 10;\" src=\"")
             + m_source(Picture::Marked, marked).toHtmlEscaped()
             + QStringLiteral("\"height=\"120\" width=\"120\"align=\"left\"><ui style=\"list-style-type: none;\">");
        h += retouchNotes(str(marked, QStringLiteral("remark")));
        h += QStringLiteral("</ui></td>");
        if (i % 2 == 1)
            h += QStringLiteral("</tr>");
    }
    return h + QStringLiteral("</table><BR>");
}

// Each visit's urgent table, then its normal one, when it has such products.
QString FJProductionSheet::productTables() const
{
    // The heading is written even when no visit has products.
    QString h = QStringLiteral("<p><span class=\"style2\">指定制作</span></p>");
    for (int i = 0; i < m_data.visits.size(); ++i) {
        const QJsonObject visit = m_data.visits.at(i).toObject();
        // A visit's urgent table comes before its normal one; either is left out when its list is
        // empty.
        if (!visit.value(QLatin1String("urgentgoods")).toArray().isEmpty())
            h += productTable(i, visit, true);
        if (!visit.value(QLatin1String("goods")).toArray().isEmpty())
            h += productTable(i, visit, false);
    }
    return h;
}

QString FJProductionSheet::productTable(int visitIndex, const QJsonObject &visit, bool urgent) const
{
    // The table title opens the table that the total row closes, with the header and product rows
    // between them.
    const QJsonArray products = visit.value(urgent ? QLatin1String("urgentgoods") : QLatin1String("goods")).toArray();
    QString h = tableTitle(visitIndex, visit, urgent);
    h += headRow(urgent);
    // A fresh ProductRows per table, so row numbers and totals start over for each.
    ProductRows rows(m_source, m_older, urgent);
    for (const QJsonValue &value : products)
        rows.add(value.toObject());
    return h + rows.markup() + rows.totalRow();
}

// The table's first line: urgent or normal, the visit and its selector, and
// when the products are picked up.
QString FJProductionSheet::tableTitle(int visitIndex, const QJsonObject &visit, bool urgent) const
{
    const QJsonObject &o = m_data.order;
    QString h;
    if (urgent) {
        h += QStringLiteral("<table class=\"thinborder\" width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"1\">"
                            "  <tr>  <td colspan=\"10\"><span class=\"style4\"><font font-weight: bold; "
                            "color=\"#FF0000\">加急件：");
    } else {
        h += QStringLiteral("<table class=\"thinborder\" width=\"100%\"   border=\"1\" cellspacing=\"0\" cellpadding=\"1\">"
                            "  <tr>  <td colspan=\"10\"><span class=\"style2\"><font color=\"#000000\">普通件：");
    }
    // A visit whose service-times value is "0" shows a fixed label instead of its number and
    // selector; otherwise visit index 1 of serviceCount "3" reads "2/3".
    if (str(visit, QStringLiteral("order_sample_infoservicetimes")) == QLatin1String("0")) {
        h += QStringLiteral("未操作产品");
    } else {
        h += QStringLiteral("选片次:") + QString::number(visitIndex + 1) + QLatin1Char('/')
             + m_data.serviceCount.toHtmlEscaped();
        const QString selector = esc(visit, QStringLiteral("role12name"));
        if (urgent)
            h += QStringLiteral("  选片师: <span style=\"color: 000000\">") + selector + QStringLiteral("</span>  ");
        else
            h += QStringLiteral("  选片师:") + selector + QStringLiteral("  ");
    }
    // Urgent tables use the urgent date and its period, normal tables the pickup date and its
    // period; the pair is escaped after joining.
    const QString pickup = urgent ? withPeriod(str(o, QStringLiteral("isurgenttime")), timeTxt(o, QStringLiteral("urgentdatearea")))
                                  : withPeriod(str(o, QStringLiteral("pickuptime")), timeTxt(o, QStringLiteral("getphotoarea")));
    h += pickup.toHtmlEscaped() + QStringLiteral("取件</font></span>&nbsp;</td></tr>");
    return h;
}

QString FJProductionSheet::photoSections() const
{
    // Base photos always use this plain cell; selected photos use it only in the older layout.
    const QString plainCell = QStringLiteral("    <td><div align=\"center\"><img src=\"");
    // Six selected photos to a row must fit the A4 page (about 794 px at the
    // document's 96 dpi): at 150 px the sixth column fell off the sheet.
    QString h = photoSection(m_source, QStringLiteral("已选张数"), m_data.selectedPhotos, Picture::Selected,
                             m_older ? plainCell
                                     : QStringLiteral("    <td><div align=\"center\"><img style=\"object-fit: contain;\" "
                                                      "width=\"120\" height=\"120\" src=\""));
    // Base photos get the same unpadded grid as selected ones.
    h += photoSection(m_source, QStringLiteral("入底张数"), m_data.basePhotos, Picture::Base, plainCell);
    return h;
}

bool FJProductionSheet::print(const QString &html, const QString &path, const QString &orderFolder, QString *error,
                              FileError *failure)
{
    // Sets whichever of error and failure were given, always with cause Other, and returns false.
    const auto fail = [error, failure](const QString &reason) {
        if (error)
            *error = reason;
        if (failure)
            *failure = FileError::of(FileError::Cause::Other);
        return false;
    };
    // The printer writes its file as it goes; it prints into a temporary file
    // first so a failed print never leaves a truncated sheet in the order
    // folder, and an older sheet stays until the new one is complete.
    QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/velquora-sheet-XXXXXX.pdf"));
    // The temporary file is only opened to create it under a unique name, then closed so the
    // printer can write to that name. It is removed when temporary goes out of scope at return.
    if (!temporary.open())
        return fail(QStringLiteral("无法创建临时文件（") + QDir::tempPath() + QStringLiteral("）"));
    temporary.close();
    {
        // The printer and document live in this block so both are released before the file is read
        // back.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temporary.fileName());
        printer.setPageSize(QPageSize(QPageSize::A4));
        // A4 with zero margins; the page layout is left entirely to the HTML.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        SheetDocument document;
        document.setDefaultFont(QGuiApplication::font());
        // Foreign images are dropped after the HTML is parsed and before printing, so they never
        // reach the image handler.
        document.setHtml(html);
        document.dropForeignImages();
        document.print(&printer);
        // An error state after printing fails the call, and the temporary file is discarded.
        if (printer.printerState() == QPrinter::Error)
            return fail(QStringLiteral("打印失败"));
    }
    QFile printed(temporary.fileName());
    if (!printed.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取打印出的临时文件"));
    const QByteArray pdf = printed.readAll();
    printed.close();
    // An empty file, or one without the "%PDF" header, is refused before anything is written to
    // the order folder.
    if (pdf.isEmpty() || !pdf.startsWith("%PDF"))
        return fail(QStringLiteral("PDF 文件为空"));
    // The bytes are written only inside the order folder; the result, error and failure come from
    // Confined::writeFile as they are.
    return Confined::writeFile(path, orderFolder, pdf, error, failure);
}
