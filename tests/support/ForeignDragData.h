#pragma once

#include <QMimeData>
#include <QVariant>
#include <utility>

namespace testing {

// Drag data as it arrives from another program: the platform hands over the bytes the source
// sent, where QMimeData::setData would parse and re-encode an address list.
class ForeignDragData : public QMimeData
{
public:
    explicit ForeignDragData(QByteArray uriList) : m_uriList(std::move(uriList)) {}
    bool hasFormat(const QString &format) const override { return format == UriList; }
    QStringList formats() const override { return {UriList}; }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        return format == UriList ? QVariant(m_uriList) : QVariant();
    }

private:
    inline static const QString UriList = QStringLiteral("text/uri-list");
    QByteArray m_uriList;
};

} // namespace testing
