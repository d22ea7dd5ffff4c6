#include "reports/receipt.h"

// TODO(receipts): drawn with libharu once the receipt lands.
void generate_receipt(const QString& filepath, const QString&, int, const Breakdown&, const QString&, const QString&,
                      const QString&, const QString&)
{
    throw ReceiptError(QStringLiteral("Receipts are not available yet: %1").arg(filepath));
}
