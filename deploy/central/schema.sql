-- Valmorka central database: every till's sales, closings and EET results, and the chain's price list.
-- Applied by `valmorka-cli central init`; safe to apply again (tables are made when missing, views
-- replaced). Amounts are numeric with four decimals, moments timestamptz, codes text. A record of a
-- till is keyed by (till_id, record_id): a till that sends a record twice leaves one row.

CREATE TABLE IF NOT EXISTS tills (
    till_id     text PRIMARY KEY,
    shop        text NOT NULL DEFAULT '',          -- the shop's premises (EET provozovna); the owner may rename
    first_seen  timestamptz NOT NULL DEFAULT now(),
    last_seen   timestamptz NOT NULL DEFAULT now()
);

-- One row per paid or storno receipt.
CREATE TABLE IF NOT EXISTS sales (
    till_id      text NOT NULL REFERENCES tills,
    record_id    text NOT NULL,
    receipt_no   text NOT NULL,
    account      text NOT NULL DEFAULT '',
    storno       boolean NOT NULL,
    sold_at      timestamptz NOT NULL,
    total        numeric(18,4) NOT NULL,           -- negative for a storno
    currency     text NOT NULL DEFAULT '',
    payment      text NOT NULL DEFAULT 'cash',     -- 'cash' or 'card'
    eet_version  text NOT NULL DEFAULT '',
    eet_status   text NOT NULL DEFAULT 'none',     -- 'confirmed', 'queued', 'none' at the checkout
    fik          text NOT NULL DEFAULT '',
    bkp          text NOT NULL DEFAULT '',
    pkp          text NOT NULL DEFAULT '',
    pok          text NOT NULL DEFAULT '',
    received_at  timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (till_id, record_id)
);
CREATE INDEX IF NOT EXISTS sales_sold_at ON sales (sold_at);

CREATE TABLE IF NOT EXISTS sale_items (
    till_id     text NOT NULL,
    record_id   text NOT NULL,
    line_no     integer NOT NULL,
    code        text NOT NULL,
    name        text NOT NULL,
    quantity    numeric(18,4) NOT NULL,            -- negative on a storno: the goods came back
    unit_price  numeric(18,4) NOT NULL,
    amount      numeric(18,4) NOT NULL,
    vat_slot    integer NOT NULL,
    vat_rate    numeric(7,2),                      -- per cent; NULL for a line without a slot
    vat         numeric(18,4) NOT NULL,
    PRIMARY KEY (till_id, record_id, line_no),
    FOREIGN KEY (till_id, record_id) REFERENCES sales ON DELETE CASCADE
);

-- Period closings ("Uzávěrka") with the till's own figures.
CREATE TABLE IF NOT EXISTS closings (
    till_id      text NOT NULL REFERENCES tills,
    record_id    text NOT NULL,
    closed_at    timestamptz NOT NULL,
    previous_at  timestamptz,
    receipts     bigint NOT NULL,
    items        bigint NOT NULL,
    total        numeric(18,4) NOT NULL,
    received_at  timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (till_id, record_id)
);

CREATE TABLE IF NOT EXISTS closing_vat (
    till_id    text NOT NULL,
    record_id  text NOT NULL,
    vat_slot   integer NOT NULL,
    vat_rate   numeric(7,2),
    vat        numeric(18,4) NOT NULL,
    PRIMARY KEY (till_id, record_id, vat_slot),
    FOREIGN KEY (till_id, record_id) REFERENCES closings ON DELETE CASCADE
);

-- Each EET registration result a till learnt: at the checkout, and when a waiting sale got its code.
CREATE TABLE IF NOT EXISTS eet_registrations (
    till_id      text NOT NULL REFERENCES tills,
    record_id    text NOT NULL,
    receipt_no   text NOT NULL,
    sale_moment  timestamptz,
    total        numeric(18,4),
    eet_version  text NOT NULL,
    status       text NOT NULL,                    -- 'confirmed' or 'queued'
    fik          text NOT NULL DEFAULT '',
    bkp          text NOT NULL DEFAULT '',
    pkp          text NOT NULL DEFAULT '',
    pok          text NOT NULL DEFAULT '',
    recorded_at  timestamptz NOT NULL,
    PRIMARY KEY (till_id, record_id)
);

-- The chain's price list, taken into every till by `valmorka-cli central pull-cards` (or the
-- warehouse's button) as a price list import.
CREATE TABLE IF NOT EXISTS price_list (
    code              text PRIMARY KEY,
    name              text NOT NULL,
    price             numeric(18,4) NOT NULL,
    vat_slot          integer NOT NULL DEFAULT 1 CHECK (vat_slot BETWEEN 1 AND 5),
    default_quantity  numeric(18,4) NOT NULL DEFAULT 1,
    stock             numeric(18,4),               -- NULL: each till keeps its own
    unit              text NOT NULL DEFAULT '',
    text_colour       text NOT NULL DEFAULT '',    -- RRGGBB; empty: the till's default
    face_colour       text NOT NULL DEFAULT '',
    ask_quantity      boolean NOT NULL DEFAULT false,
    category          text NOT NULL DEFAULT '',
    updated_at        timestamptz NOT NULL DEFAULT now()
);

-- A day is the shop's calendar day in Prague.
CREATE OR REPLACE VIEW sales_per_day AS
SELECT (s.sold_at AT TIME ZONE 'Europe/Prague')::date AS day,
       t.shop,
       s.till_id,
       count(*)                                        AS receipts,
       count(*) FILTER (WHERE NOT s.storno)            AS paid_receipts,
       count(*) FILTER (WHERE s.storno)                AS storno_receipts,
       coalesce(sum(s.total) FILTER (WHERE NOT s.storno), 0) AS paid_total,
       coalesce(sum(s.total) FILTER (WHERE s.storno), 0)     AS storno_total,
       sum(s.total)                                    AS total
FROM sales s JOIN tills t USING (till_id)
GROUP BY 1, 2, 3;

CREATE OR REPLACE VIEW goods_per_day AS
SELECT (s.sold_at AT TIME ZONE 'Europe/Prague')::date AS day,
       i.code,
       max(i.name)        AS name,
       sum(i.quantity)    AS quantity,
       sum(i.amount)      AS amount,
       count(DISTINCT s.till_id) AS tills
FROM sale_items i JOIN sales s USING (till_id, record_id)
GROUP BY 1, 2;

-- A period of a till runs from its previous closing to a closing; the one still open has no end.
CREATE OR REPLACE VIEW periods AS
SELECT c.till_id,
       lag(c.closed_at) OVER (PARTITION BY c.till_id ORDER BY c.closed_at) AS period_from,
       c.closed_at AS period_to
FROM closings c
UNION ALL
SELECT t.till_id, (SELECT max(c.closed_at) FROM closings c WHERE c.till_id = t.till_id), NULL
FROM tills t;

CREATE OR REPLACE VIEW vat_per_rate_per_period AS
SELECT p.till_id,
       p.period_from,
       p.period_to,
       i.vat_rate,
       sum(i.amount)          AS gross,
       sum(i.amount - i.vat)  AS net,
       sum(i.vat)             AS vat
FROM periods p
JOIN sales s ON s.till_id = p.till_id
            AND (p.period_from IS NULL OR s.sold_at > p.period_from)
            AND (p.period_to IS NULL OR s.sold_at <= p.period_to)
JOIN sale_items i ON i.till_id = s.till_id AND i.record_id = s.record_id
GROUP BY 1, 2, 3, 4;

-- The same across the chain by calendar month.
CREATE OR REPLACE VIEW vat_per_rate_per_month AS
SELECT date_trunc('month', s.sold_at AT TIME ZONE 'Europe/Prague')::date AS month,
       i.vat_rate,
       sum(i.amount)          AS gross,
       sum(i.amount - i.vat)  AS net,
       sum(i.vat)             AS vat
FROM sale_items i JOIN sales s USING (till_id, record_id)
GROUP BY 1, 2;

CREATE OR REPLACE VIEW cash_vs_card AS
SELECT (s.sold_at AT TIME ZONE 'Europe/Prague')::date AS day,
       t.shop,
       s.payment,
       count(*)      AS receipts,
       sum(s.total)  AS total
FROM sales s JOIN tills t USING (till_id)
GROUP BY 1, 2, 3;

-- The latest EET result of each receipt.
CREATE OR REPLACE VIEW eet_status AS
SELECT DISTINCT ON (till_id, receipt_no, eet_version)
       till_id, receipt_no, eet_version, sale_moment, total, status, fik, bkp, pok, recorded_at
FROM eet_registrations
ORDER BY till_id, receipt_no, eet_version, (status = 'confirmed') DESC, recorded_at DESC;
