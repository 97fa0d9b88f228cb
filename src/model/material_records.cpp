/*
 * Copies, fills and serializes CXCLO material records. CopyFrom copies every field.
 * InitFromCatalogue takes a catalogue node's texts and its single price. Serialize always writes
 * version 11 with the category last, and reads the category only from records marked 11.
 */
#include "model/material_records.h"

#include "model/catalogue_records.h"

KV_IMPLEMENT_SERIAL(CXCLO)

void CXCLO::CopyFrom(const CXCLO& src)
{
    m_nVersion = src.m_nVersion;
    m_nKind = src.m_nKind;
    m_strCode = src.m_strCode;
    m_strName = src.m_strName;
    m_strSpec = src.m_strSpec;
    m_strUnit = src.m_strUnit;
    m_dBasePrice = src.m_dBasePrice;
    m_dPrice = src.m_dPrice;
    m_strCategory = src.m_strCategory;
    m_strNature = src.m_strNature;
    m_dQuantity = src.m_dQuantity;
    m_dAmount = src.m_dAmount;
}

void CXCLO::InitFromCatalogue(const CCLMLO& node)
{
    m_nVersion = node.m_nVersion;
    m_nKind = node.m_nKind;
    m_strCode = node.m_strCode;
    m_strName = node.m_strName;
    m_strSpec = node.m_strSpec;
    m_strUnit = node.m_strUnit;
    m_strCategory = node.m_strCategory;
    m_strNature = node.m_strNature;
    // The node has one price, so it becomes both the base and the current price, and a fresh
    // record starts unpriced relative to its catalogue.
    m_dBasePrice = node.m_dPrice;
    m_dPrice = node.m_dPrice;
}

void CXCLO::Serialize(CArchive& ar)
{
    // The category was added at version 11; older records end after the amount.
    if (ar.IsStoring()) m_nVersion = 11;
    ar.Int32(m_nVersion);
    ar.Int32(m_nKind);
    ar.String(m_strCode);
    ar.String(m_strName);
    ar.String(m_strSpec);
    ar.String(m_strUnit);
    ar.Figure(m_dBasePrice);
    ar.Figure(m_dPrice);
    ar.String(m_strNature);
    ar.Double(m_dQuantity);
    ar.Double(m_dAmount);
    // A record of any other version is read without a category, so m_strCategory keeps whatever it
    // held before the read.
    if (ar.IsStoring() || m_nVersion == 11) ar.String(m_strCategory);
}
