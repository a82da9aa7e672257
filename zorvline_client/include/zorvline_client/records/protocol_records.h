#pragma once
// Plain protocol records: every key is written, a value-less one as JSON null.
#include "zorvline_client/record_fields.h"

namespace zorv {

#define ZORV_RESPONSE_FIELDS(F)                                                                 \
    F(code, Int)                                                                                \
    F(message, OptText)                                                                         \
    F(error, OptText)                                                                           \
    F(data, OptJsonObject)

// The uniform result of server endpoints and local services; code 200 is success.
struct ZorvResponse {
    ZORV_RECORD(ZorvResponse, ZORV_RESPONSE_FIELDS, RecordStyle::Plain)
    bool isSuccess() const { return code == 200; }
    // "ZorvResponse{code: 200, message: null, error: null, data: null}"
    QString toString() const;
};

#define ZORV_PAGE_FILTER_FIELDS(F)                                                              \
    F(fn, OptText)                                                                              \
    F(ft, OptInt)                                                                               \
    F(fvList, OptJsonArray)

// One filter of a page request.
struct ZorvPageFilter {
    ZORV_RECORD(ZorvPageFilter, ZORV_PAGE_FILTER_FIELDS, RecordStyle::Plain)
};

#define ZORV_PAGE_REQUEST_FIELDS(F)                                                             \
    F(page, OptInt)                                                                             \
    F(pageSize, OptInt)                                                                         \
    F(key, OptText)                                                                             \
    F(orderKey, OptText)                                                                        \
    F(orderType, OptText)                                                                       \
    F(globalFilters, OptRecordList<ZorvPageFilter>)                                             \
    F(columnFilters, OptRecordList<ZorvPageFilter>)

// One page of a filtered, ordered list; the first page is 1.
struct ZorvPageRequest {
    ZORV_RECORD(ZorvPageRequest, ZORV_PAGE_REQUEST_FIELDS, RecordStyle::Plain)
    // orderType "desc" in any letter case orders downwards.
    bool isDescending() const { return orderType && orderType->compare(u"desc", Qt::CaseInsensitive) == 0; }
};

#define ZORV_UNIFIED_QUERY_REQUEST_FIELDS(F)                                                    \
    F(dataType, TextOrEmpty)                                                                    \
    F(page, IntOr<1>)                                                                           \
    F(pageSize, IntOr<20>)

// A request for one page of rows of one data type.
struct UnifiedQueryRequest {
    ZORV_RECORD(UnifiedQueryRequest, ZORV_UNIFIED_QUERY_REQUEST_FIELDS, RecordStyle::Plain)
};

} // namespace zorv
