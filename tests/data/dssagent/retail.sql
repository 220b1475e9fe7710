-- The stand-in DSS Agent server's test database: its catalogue (logins,
-- project, reports and their column descriptors) and the data the
-- reports read.
create table dss_logins(slot integer, user text, password text);
insert into dss_logins values (1, 'analyst', 's3cret'), (2, 'wh', 'whpw'), (3, 'dm', 'dmpw');
create table dss_project(name text);
insert into dss_project values ('Retail');
create table dss_reports(folder text, report text, template text, filter text, sql text);
insert into dss_reports values
  ('Sales', 'Sales by region', 'TPL_REGION', 'FLT_1997',
   'select s.store, r.region_id, r.region, s.units, s.revenue from sales s join regions r on r.region_id = s.region_id where s.year = 1997 order by s.store'),
  ('Sales', 'Units by month', 'TPL_MONTH', 'FLT_ALL',
   'select year, year, month, month, sum(units) from sales group by year, month order by year, month'),
  ('Stock', 'Stock levels', 'TPL_STOCK', 'FLT_NONE', 'select store from sales');
create table dss_columns(report text, position integer, name text, first integer, last integer, parts text);
insert into dss_columns values
  ('Sales by region', 0, 'Store', 0, 0, ''),
  ('Sales by region', 1, 'Region', 1, 2, ''),
  ('Sales by region', 2, 'Units', 3, 3, ''),
  ('Sales by region', 3, 'Revenue', 4, 4, ''),
  ('Units by month', 0, 'Time', 0, 3, 'Year:Month'),
  ('Units by month', 1, 'Units', 4, 4, '');
create table regions(region_id integer, region text);
insert into regions values (1, 'North'), (2, 'South'), (3, 'East & West');
create table sales(store text, region_id integer, year integer, month integer, units integer, revenue currency);
insert into sales values
  ('Aberdeen', 1, 1997, 1, 120, 1234.5),
  ('Bristol', 2, 1997, 1, 80, 99.25),
  ('Cardiff', 2, 1997, 2, 45, 450.75),
  ('Dover', 3, 1997, 2, 0, 0.5),
  ('Exeter', 2, 1996, 12, 300, 3100.125),
  ('Fenwick', 1, 1997, 3, -4, -12.5),
  ('Glasgow', 1, 1997, 3, 66, 7.0625);
