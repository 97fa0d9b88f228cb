/*
 * Each rate record reads and writes its fields in one fixed sequence through CArchive, with the
 * version as held. CZJO's sequence is not its declaration order (m_dValue comes before m_dValue2),
 * and that sequence is the stored format.
 */
#include "model/rate_records.h"

KV_IMPLEMENT_SERIAL(CGLFO)
KV_IMPLEMENT_SERIAL(CZJO)

void CGLFO::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.Figure(m_dRate);
    ar.String(m_strBase);
}

void CZJO::Serialize(CArchive& ar)
{
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strOldCode);
    ar.String(m_strShownName);
    ar.String(m_strName);
    ar.String(m_strFormula);
    ar.String(m_strShownText);
    ar.String(m_strText);
    ar.Double(m_dValue);
    ar.Double(m_dValue2);
    ar.String(m_strText2);
    ar.String(m_strText3);
    ar.String(m_strText4);
    ar.Double(m_dRate);
}
